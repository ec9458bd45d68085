#!/usr/bin/env python3
"""Prints every name that this machine's C and POSIX library headers declare, one a line:
functions, objects, types, tags, enumerators and macros, as an includer meets them in
the compiler's default mode and in strict POSIX (X/Open 7) mode. Names that begin with "_"
are left out: tolven-embed refuses all of those anyway.

cmake/TolvenLibraryNames.txt is this list (with a header comment); a test runs the scan
again and checks that tolven-embed refuses every name it finds.

usage: scan-library-names.py [COMPILER]   (default: clang; it needs -ast-dump=json)
"""
import json
import os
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

MODES = [["-std=gnu17"], ["-std=c17", "-D_XOPEN_SOURCE=700"]]
DECLARATIONS = {"FunctionDecl", "VarDecl", "TypedefDecl", "RecordDecl", "EnumDecl"}


def scan(compiler, source, mode):
    names = set()
    dump = subprocess.run([compiler, *mode, "-fsyntax-only", "-Xclang", "-ast-dump=json", source],
                          check=True, capture_output=True, text=True).stdout
    for node in json.loads(dump).get("inner", []):
        if node.get("kind") in DECLARATIONS and node.get("name"):
            names.add(node["name"])
        if node.get("kind") == "EnumDecl":
            names.update(item["name"] for item in node.get("inner", [])
                         if item.get("kind") == "EnumConstantDecl")
    macros = subprocess.run([compiler, *mode, "-E", "-dM", source], check=True,
                            capture_output=True, text=True).stdout
    for line in macros.splitlines():
        words = line.split(maxsplit=2)
        if len(words) >= 2 and words[0] == "#define":
            names.add(words[1].split("(")[0])
    return names


def main():
    compiler = sys.argv[1] if len(sys.argv) > 1 else "clang"
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, "all.c")
        with open(source, "w") as out:
            out.writelines(f"#include <{header}.h>\n" for header in HEADERS)
        names = set()
        for mode in MODES:
            names |= scan(compiler, source, mode)
    print("\n".join(sorted(name for name in names if not name.startswith("_"))))


if __name__ == "__main__":
    main()
