#!/usr/bin/env python3
"""Prints every name that this machine's C and POSIX library headers declare, one a line:
functions, objects, types, tags, enumerators and macros, as an includer meets them in
the compiler's default mode, in strict POSIX (X/Open 7) mode and with glibc's GNU
extensions (_GNU_SOURCE, which g++ always defines); the macros that a C++ program meets
through the C++ standard headers (g++'s as well as clang++'s); and, where mingw-w64's compiler is found,
the object-like macros of windows.h that begin with a lower-case letter (near, far,
interface). Names that begin with "_" are left out: tolven-embed refuses all of those anyway.

cmake/TolvenLibraryNames.txt is this list (with a header comment); a test runs the scan
again and checks that tolven-embed refuses every name it finds.

usage: scan-library-names.py [COMPILER [CXX_COMPILER]]
       (default: clang, which needs -ast-dump=json, and clang++; the macros of gcc and g++
       are added where they are found)
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HEADERS = """
assert complex ctype errno fenv float inttypes iso646 limits locale math setjmp signal
stdalign stdarg stdatomic stdbool stddef stdint stdio stdlib stdnoreturn string tgmath
threads time uchar wchar wctype
aio arpa/inet cpio dirent dlfcn fcntl fmtmsg fnmatch ftw glob grp iconv langinfo libgen
monetary mqueue net/if netdb netinet/in netinet/tcp nl_types poll pthread pwd regex sched
search semaphore spawn strings sys/ipc sys/mman sys/msg sys/resource sys/select sys/sem
sys/shm sys/socket sys/stat sys/statvfs sys/time sys/times sys/types sys/uio sys/un
sys/utsname sys/wait syslog tar termios ulimit unistd utime utmpx wordexp
""".split()

# The C++ standard headers, which bring in more of glibc (<atomic> its system calls' numbers).
CXX_HEADERS = """
algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv
chrono cinttypes climits clocale cmath codecvt compare complex concepts condition_variable
coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar
cwctype deque exception execution filesystem forward_list fstream functional future
initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale map
memory memory_resource mutex new numbers numeric optional ostream queue random ranges ratio
regex scoped_allocator semaphore set shared_mutex source_location span sstream stack
stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector
version
""".split()

MODES = [["-std=gnu17"], ["-std=c17", "-D_XOPEN_SOURCE=700"], ["-std=gnu17", "-D_GNU_SOURCE"]]
CXX_MODES = [["-std=gnu++20"]]
DECLARATIONS = {"FunctionDecl", "VarDecl", "TypedefDecl", "RecordDecl", "EnumDecl"}
WINDOWS_COMPILERS = ["x86_64-w64-mingw32-gcc", "i686-w64-mingw32-gcc"]
NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_]*$")


def run(command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def macros(compiler, mode, source):
    """The macros defined after `source`: name and whether it is object-like."""
    found = {}
    for line in run([compiler, *mode, "-E", "-dM", source]).splitlines():
        words = line.split(maxsplit=2)
        if len(words) >= 2 and words[0] == "#define":
            found[words[1].split("(")[0]] = "(" not in words[1]
    return found


def declarations(compiler, mode, source):
    names = set()
    dump = run([compiler, *mode, "-fsyntax-only", "-Xclang", "-ast-dump=json", source])
    for node in json.loads(dump).get("inner", []):
        if node.get("kind") in DECLARATIONS and node.get("name"):
            names.add(node["name"])
        if node.get("kind") == "EnumDecl":
            names.update(item["name"] for item in node.get("inner", [])
                         if item.get("kind") == "EnumConstantDecl")
    return names


def windows_macros(folder):
    """Lower-case object-like macros of windows.h, less those the compiler predefines."""
    names = set()
    source = os.path.join(folder, "windows.c")
    empty = os.path.join(folder, "empty.c")
    with open(source, "w") as out:
        out.write("#include <windows.h>\n")
    with open(empty, "w") as out:
        out.write("")
    for compiler in filter(shutil.which, WINDOWS_COMPILERS):
        predefined = macros(compiler, [], empty)
        names.update(name for name, object_like in macros(compiler, [], source).items()
                     if object_like and name[0].islower() and name not in predefined)
    return names


def main():
    compiler = sys.argv[1] if len(sys.argv) > 1 else "clang"
    cxx_compiler = sys.argv[2] if len(sys.argv) > 2 else compiler + "++"
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "all.c")
        with open(source, "w") as out:
            out.writelines(f"#include <{header}.h>\n" for header in HEADERS)
        cxx_source = os.path.join(folder, "all.cpp")
        with open(cxx_source, "w") as out:
            # <stdatomic.h> is C's; C++20's <atomic> declares the same names otherwise.
            out.writelines(f"#include <{header}.h>\n" for header in HEADERS
                           if header != "stdatomic")
            out.writelines(f"#include <{header}>\n" for header in CXX_HEADERS)
        names = set()
        for mode in MODES:
            names |= declarations(compiler, mode, source)
            for macro_compiler in dict.fromkeys([compiler, shutil.which("gcc")]):
                if macro_compiler:
                    names |= set(macros(macro_compiler, mode, source))
        # Macros only: the C++ headers' global declarations are the C headers' (a dump of
        # them all is a gigabyte).
        for mode in CXX_MODES:
            for macro_compiler in dict.fromkeys([shutil.which(cxx_compiler), shutil.which("g++")]):
                if macro_compiler:
                    names |= set(macros(macro_compiler, mode, cxx_source))
        names |= windows_macros(folder)
    print("\n".join(sorted(name for name in names
                           if NAME.match(name) and not name.startswith("_"))))


if __name__ == "__main__":
    main()
