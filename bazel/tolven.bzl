"""tolven_embed and tolven_bundle: files made C sources by tolven-embed, as C libraries.

    load("@tolven//bazel:tolven.bzl", "tolven_bundle", "tolven_embed")

    tolven_embed(name = "logo", src = "assets/logo.png")   # logo.h: logo, logo_size
    tolven_bundle(name = "webui", srcs = glob(["static/**"]), strip_prefix = "static",
                  prefix = "/")                              # webui.h: webui_find(...)
    cc_binary(name = "app", srcs = ["main.c"], deps = [":logo", ":webui"])

Each rule runs tolven-embed once, in one action, and declares every file it writes by a name
known before it runs; the sources are compiled into a library whose header the targets that
depend on it include by its file name ("logo.h").
"""

load("@bazel_tools//tools/cpp:toolchain_utils.bzl", "find_cpp_toolchain")

def _compiled(ctx, srcs, header, user_compile_flags = [], additional_inputs = []):
    """CcInfo of `srcs` compiled with `header`, which dependents include by its file name."""
    cc_toolchain = find_cpp_toolchain(ctx)
    feature_configuration = cc_common.configure_features(
        ctx = ctx,
        cc_toolchain = cc_toolchain,
        requested_features = ctx.features,
        unsupported_features = ctx.disabled_features,
    )
    compilation_context, compilation_outputs = cc_common.compile(
        name = ctx.label.name,
        actions = ctx.actions,
        feature_configuration = feature_configuration,
        cc_toolchain = cc_toolchain,
        srcs = srcs,
        public_hdrs = [header],
        # The folder of the outputs, relative to the execution root: -iquote, so that
        # #include "logo.h" finds it and no warning of the includer's is silenced.
        quote_includes = [header.dirname],
        user_compile_flags = user_compile_flags,
        additional_inputs = additional_inputs,
    )
    linking_context, _ = cc_common.create_linking_context_from_compilation_outputs(
        name = ctx.label.name,
        actions = ctx.actions,
        feature_configuration = feature_configuration,
        cc_toolchain = cc_toolchain,
        compilation_outputs = compilation_outputs,
    )
    return [
        DefaultInfo(files = depset(srcs + [header] + additional_inputs)),
        CcInfo(compilation_context = compilation_context, linking_context = linking_context),
    ]

def _output(ctx, file_name):
    """`file_name` in the rule's own folder, _tolven/NAME/ under its package's outputs.

    Without the sandbox, tolven-embed runs in the folder it writes, where it takes NAME.lock
    and removes what looks like its own stale files (NAME.<k>.c past a bundle's count): the
    package's folder would hold the files of other rules under those names.
    """
    return ctx.actions.declare_file("_tolven/%s/%s" % (ctx.label.name, file_name))

_C_NAME_CHARACTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"

# What tolven-embed takes for a C name and a stem, checked by their shape here so that the
# message names the attributes the user wrote; it still refuses keywords and library names.
def _is_c_name(text):
    return (0 < len(text) and len(text) <= 99 and not text[0].isdigit() and
            all([c in _C_NAME_CHARACTERS for c in text.elems()]))

def _is_stem(text):
    return all([c in _C_NAME_CHARACTERS + ".+-" for c in text.elems()])

_NOT_A_C_NAME = ("%s %s: the %s name '%s' is not a C name of at most 99 letters, digits and " +
                 "underscores that begins with no digit; %s")

def _form_arguments(ctx, args):
    if ctx.attr.string:
        args.add("--string")
    if ctx.attr.assembler:
        args.add("--assembler")
    if ctx.attr.align:
        args.add("--align", str(ctx.attr.align))
    if ctx.attr.shared:
        args.add("--shared", ctx.attr.shared)

def _run(ctx, args, inputs, outputs):
    ctx.actions.run(
        executable = ctx.executable._tolven_embed,
        arguments = [args],
        inputs = inputs,
        outputs = outputs,
        mnemonic = "TolvenEmbed",
        progress_message = "Embedding %s" % ctx.label,
    )

def _tolven_embed_impl(ctx):
    name = ctx.label.name
    if not _is_stem(name):
        fail(("tolven_embed %s: the outputs are named after the rule, and '%s' is not a file " +
              "name of letters, digits and . _ + - only; give the rule another name") %
             (name, name))
    ending = name[name.rfind(".") + 1:]
    if name.rfind(".") > 0 and ending.isdigit():
        fail(("tolven_embed %s: the outputs are named after the rule, and '%s' ends in '.%s', " +
              "as the data sources of a bundle do; give the rule another name") %
             (name, name, ending))
    variable = ctx.attr.prefix + (ctx.attr.var or name)
    if not _is_c_name(variable):
        fail(_NOT_A_C_NAME % ("tolven_embed", name, "variable", variable,
                               "give another with var or prefix"))
    source = _output(ctx, name + ".c")
    header = _output(ctx, name + ".h")
    outputs = [source, header]
    snapshot = []
    args = ctx.actions.args()
    args.add("--output-dir", source.dirname)
    args.add("--stem", name)
    args.add("--name", ctx.attr.var or name)
    if ctx.attr.hex:
        args.add("--hex")
    if ctx.attr.prefix:
        args.add("--prefix", ctx.attr.prefix)
    if ctx.attr.section:
        args.add("--section", ctx.attr.section)
    if ctx.attr.range:
        if len(ctx.attr.range) != 2:
            fail("range takes two offsets, START and END, not %s" % ctx.attr.range)
        args.add("--range")
        args.add_all([str(offset) for offset in ctx.attr.range])
    _form_arguments(ctx, args)
    flags = []
    if ctx.attr.assembler:
        # The source names its snapshot by its file name alone; the assembler finds it in
        # the outputs' folder, a path relative to the execution root, the same in every
        # workspace. Under LTO the assembly would be left to the link, which has no folder.
        snapshot = [_output(ctx, name + ".bin")]
        args.add("--snapshot", snapshot[0].basename)
        flags = ["-Wa,-I" + source.dirname, "-fno-lto"]
    args.add("--")
    args.add(ctx.file.src)
    _run(ctx, args, [ctx.file.src], outputs + snapshot)
    return _compiled(ctx, [source], header, flags, snapshot)

def _bundle_path(ctx, file):
    """The path `file` is found by: under the package, past strip_prefix, after prefix."""
    path = file.short_path

    # A file of another repository is ../REPOSITORY/PACKAGE/FILE.
    repository = ctx.label.workspace_name
    package = "/".join([
        part
        for part in ["../" + repository if repository else "", ctx.label.package]
        if part
    ])
    if package:
        if not path.startswith(package + "/"):
            fail("%s is not in the package %s; a bundle takes the files of its own package" %
                 (file.short_path, package))
        path = path[len(package) + 1:]
    strip = ctx.attr.strip_prefix.strip("/")
    if strip:
        if not path.startswith(strip + "/"):
            fail("%s is not under strip_prefix '%s'" % (file.short_path, ctx.attr.strip_prefix))
        path = path[len(strip) + 1:]
    prefix = ctx.attr.prefix
    if prefix and not prefix.endswith("/"):
        prefix += "/"
    return prefix + path

def _tolven_bundle_impl(ctx):
    name = ctx.label.name
    if not _is_c_name(name):
        fail(_NOT_A_C_NAME % ("tolven_bundle", name, "bundle", name,
                               "give the rule another name"))
    # The list's lines are PATH<tab>FILE: a tab would end the path early, a line end begin
    # another line (a file the rule never declared).
    if "\t" in ctx.attr.prefix or "\n" in ctx.attr.prefix:
        fail(("tolven_bundle %s: prefix holds a tab or a line end, which the list of the " +
              "bundle's files cannot carry") % name)
    if ctx.attr.assembler:
        fail("tolven_bundle takes no assembler: the snapshots' names are only known when " +
             "tolven-embed has read the files; use the array or string form")
    files = ctx.files.srcs
    if not files:
        fail("tolven_bundle %s has no srcs" % name)
    index = _output(ctx, name + ".c")
    header = _output(ctx, name + ".h")

    # One data source a file, in the order of the paths the bundle finds them by, which is
    # the order tolven-embed numbers them in (bytes, as strcmp orders them).
    data = [_output(ctx, "%s.%d.c" % (name, i)) for i in range(len(files))]

    # "PATH<tab>FILE" lines: the path is given, so the file's place in the execution root
    # (another for generated files) does not reach the bundle.
    lines = ["%s\t%s" % (_bundle_path(ctx, file), file.path) for file in files]
    listing = _output(ctx, name + ".files")
    ctx.actions.write(listing, "\n".join(lines) + "\n")
    args = ctx.actions.args()
    args.add("--bundle", name)
    args.add("--output-dir", index.dirname)
    args.add("--files-from", listing)
    _form_arguments(ctx, args)
    _run(ctx, args, files + [listing], [index, header] + data)
    return _compiled(ctx, [index] + data, header)

_FORM_ATTRS = {
    "string": attr.bool(doc = "a zero-terminated string literal instead of an array"),
    "assembler": attr.bool(doc = "the bytes placed by the assembler (gcc and clang)"),
    "align": attr.int(doc = "the data starts at a multiple of this power of two"),
    "shared": attr.string(
        doc = "the macro defined where a shared library that exports the data is built",
    ),
    "_tolven_embed": attr.label(
        default = Label("//:tolven-embed"),
        executable = True,
        cfg = "exec",
    ),
    "_cc_toolchain": attr.label(default = "@bazel_tools//tools/cpp:current_cc_toolchain"),
}

tolven_embed = rule(
    implementation = _tolven_embed_impl,
    doc = "src as NAME.c and NAME.h: the variable `var` (default: NAME) and `var`_size.",
    attrs = dict(_FORM_ATTRS, **{
        "src": attr.label(allow_single_file = True, mandatory = True),
        "var": attr.string(doc = "the variable's name (default: the rule's name)"),
        "hex": attr.bool(doc = "every byte of the array as a hex item"),
        "prefix": attr.string(doc = "put before the variable's name"),
        "range": attr.int_list(doc = "[START, END]: the bytes from START to END, both included"),
        "section": attr.string(doc = "the section the data is placed in"),
    }),
    fragments = ["cpp"],
    toolchains = ["@bazel_tools//tools/cpp:toolchain_type"],
)

tolven_bundle = rule(
    implementation = _tolven_bundle_impl,
    doc = "srcs as one bundle NAME: NAME.h and NAME.c (the index) and NAME.<k>.c, one a file.",
    attrs = dict(_FORM_ATTRS, **{
        "srcs": attr.label_list(allow_files = True, mandatory = True),
        "strip_prefix": attr.string(doc = "the folder of the package the paths are relative to"),
        "prefix": attr.string(doc = "the folder the files are found in (\"/\", \"/www\")"),
    }),
    fragments = ["cpp"],
    toolchains = ["@bazel_tools//tools/cpp:toolchain_type"],
)
