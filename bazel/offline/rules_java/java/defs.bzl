# The native rules under the names the real repository gives them (bazel/offline/rules_java/BUILD).
java_binary = native.java_binary
java_import = native.java_import
java_library = native.java_library
java_runtime = native.java_runtime
java_toolchain = native.java_toolchain
