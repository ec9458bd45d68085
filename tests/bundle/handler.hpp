// Library code handed a bundle: it knows no bundle's name, and its target links only
// tolven::bundle.
#pragma once
#include <cstdio>
#include <tolven/bundle.hpp>
void describe(std::FILE* out, const tolven::bundle& files);
