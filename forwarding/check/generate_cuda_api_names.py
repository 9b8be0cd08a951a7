#!/usr/bin/env python3
"""Writes cuda_api_names.inc: what CUDA's own headers say about the names of its API.

Usage: forwarding/check/generate_cuda_api_names.py [--include DIR] [--output FILE]
       (default: /usr/local/cuda/include, forwarding/check/cuda_api_names.inc)

The rows, as macro calls that cuda_api_names.cc expands:
  CUDA_FUNCTION(name)               a function the runtime or driver headers declare
  DEVICE_FUNCTION(name)             one of them declared for device code only
  CUDA_TYPE(name)                   a type of API form (cudaStream_t, cuFloatComplex)
  DEFAULT_RENAME(header, name, to)  a name a header other than cuda.h turns into
                                    another without CUDA_API_PER_THREAD_DEFAULT_STREAM
  PER_THREAD(name, suffix)          a name that header turns into name_ptds or _ptsz
                                    (after its other renames) with it
  DECLARED(name, min, max)          how many arguments the declarations of a name that
                                    has header-only overloads take
  HEADER_ONLY(name, min, max, template, "imports")
                                    an inline function or template of cuda_runtime.h,
                                    channel_descriptor.h or cuComplex.h, the argument
                                    counts it takes (max -1: any), whether it is a
                                    template and the names, space-separated, that it
                                    and the header-only functions it calls call

The headers are read without a preprocessor: comments are dropped and every
#if branch is read, so a name declared in any branch is CUDA's.
"""
import argparse
import os
import re
import sys

FUNCTION_HEADERS = (
    "cuda_runtime_api.h", "cuda.h", "cudaGL.h", "cudaVDPAU.h", "cudaEGL.h",
    "cuda_gl_interop.h", "cuda_vdpau_interop.h", "cuda_egl_interop.h", "cudaProfiler.h",
    "cuda_profiler_api.h", "cuda_device_runtime_api.h")
INLINE_HEADERS = ("cuda_runtime.h", "channel_descriptor.h", "cuComplex.h")
TYPE_HEADERS = ("driver_types.h", "vector_types.h", "surface_types.h", "texture_types.h",
                "library_types.h", "builtin_types.h")
NAME = r"(?:cuda[A-Z]\w*|cu[A-Z]\w*)"
API_NAME = re.compile(r"^" + NAME + r"$")


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def read(include, header):
    with open(os.path.join(include, header), encoding="utf-8", errors="replace") as f:
        return strip_comments(f.read())


def closing(text, open_at, pair="()"):
    """The index just past the bracket that closes the one at open_at."""
    depth = 0
    for i in range(open_at, len(text)):
        if text[i] == pair[0]:
            depth += 1
        elif text[i] == pair[1]:
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


def split_arguments(inside):
    """The top-level comma-separated parts of a parameter or argument list."""
    parts, depth, start = [], 0, 0
    for i, c in enumerate(inside):
        if c in "([{<":
            depth += 1
        elif c in ")]}>":
            depth -= 1
        elif c == "," and depth == 0:
            parts.append(inside[start:i])
            start = i + 1
    parts.append(inside[start:])
    parts = [p.strip() for p in parts]
    return [] if parts == [""] or parts == ["void"] else parts


def arity(parameters):
    """(min, max) arguments a parameter list takes; max -1 for a pack."""
    if any("..." in p for p in parameters):
        return sum(1 for p in parameters if "..." not in p and "=" not in p
                   and "__dv" not in p), -1
    required = sum(1 for p in parameters if "=" not in p and "__dv(" not in p)
    return required, len(parameters)


def declared_functions(include):
    """name -> set of (min, max) over its C declarations, and the names
    declared for device code only."""
    found, host = {}, set()
    for header in FUNCTION_HEADERS:
        if not os.path.exists(os.path.join(include, header)):
            continue
        text = read(include, header)
        for m in re.finditer(r"\b(?:CUDARTAPI|CUDAAPI)\s+(" + NAME + r")\s*\(", text):
            end = closing(text, m.end() - 1)
            parameters = split_arguments(text[m.end():end - 1])
            found.setdefault(m.group(1), set()).add(arity(parameters))
            start = max(text.rfind(";", 0, m.start()), text.rfind("}", 0, m.start()),
                        text.rfind("#", 0, m.start()))
            qualifiers = text[start + 1:m.start()]
            if "__device__" not in qualifiers or "__host__" in qualifiers:
                host.add(m.group(1))
    return found, set(found) - host


def type_names(include):
    names = set()
    for header in FUNCTION_HEADERS + INLINE_HEADERS + TYPE_HEADERS:
        if not os.path.exists(os.path.join(include, header)):
            continue
        text = read(include, header)
        for m in re.finditer(r"\b(?:struct|enum|union|class)\s+(" + NAME + r")\b", text):
            names.add(m.group(1))
        for m in re.finditer(r"\btypedef\b([^;{}]*(?:\{[^{}]*\}[^;{}]*)?);", text):
            body = m.group(1)
            pointer = re.search(r"\(\s*\w*\s*\*\s*(" + NAME + r")\s*\)", body)
            last = re.search(r"(" + NAME + r")\s*(?:\[[^\]]*\])?\s*$", body)
            for hit in (pointer, last):
                if hit:
                    names.add(hit.group(1))
    return names


def renames(include):
    """[(header, name, to)] in the default mode, and {name: suffix} per thread."""
    default, per_thread = [], {}
    ptxx = re.compile(r"#\s*define\s+(" + NAME + r")\s+__CUDA(?:RT)?_API_PT(DS|SZ)\((\w+)\)")
    plain = re.compile(r"#\s*define\s+(" + NAME + r")\s+(" + NAME + r")\s*$", re.M)
    for header in FUNCTION_HEADERS:
        if not os.path.exists(os.path.join(include, header)):
            continue
        text = read(include, header)
        for m in ptxx.finditer(text):
            per_thread.setdefault(m.group(1), "_pt" + m.group(2).lower())
            if m.group(3) != m.group(1) and header != "cuda.h":
                default.append((header, m.group(1), m.group(3)))
        for m in plain.finditer(text):
            if header != "cuda.h":
                default.append((header, m.group(1), m.group(2)))
    return sorted(set(default)), per_thread


def inline_functions(include):
    """[(name, (min, max), typed_pointer, [(callee, argument count)])]."""
    found = []
    head = re.compile(r"\b__inline__\b[^;{}()]*?\b(" + NAME + r")\s*\(")
    call = re.compile(r"(?<![\w.>])(?:::\s*)?(" + NAME + r")\s*(?:<[^;{}()]*>\s*)?\(")
    for header in INLINE_HEADERS:
        if not os.path.exists(os.path.join(include, header)):
            continue
        text = read(include, header)
        for m in head.finditer(text):
            end = closing(text, m.end() - 1)
            parameters = split_arguments(text[m.end():end - 1])
            brace = re.match(r"[^;{]*\{", text[end:])
            if not brace:
                continue  # a declaration only
            body_start = end + brace.end() - 1
            body = text[body_start + 1:closing(text, body_start, "{}") - 1]
            callees = []
            for c in call.finditer(body):
                inside_end = closing(body, c.end() - 1)
                callees.append((c.group(1), len(split_arguments(body[c.end():inside_end - 1]))))
            before = text[max(0, m.start() - 300):m.start()]
            template = re.search(r"template\s*<[^{};]*>\s*(?:static\s+)?$", before)
            found.append((m.group(1), arity(parameters), bool(template), callees))
    return found


def covers(bounds, count):
    low, high = bounds
    return count >= low and (high < 0 or count <= high)


def resolve(name, count, declared, inline, types, seen):
    """The names a call of name with count arguments inside a header body imports."""
    if name in types:
        return set()  # a cast or a constructor
    if any(covers(b, count) for b in declared.get(name, ())):
        return {name}
    overloads = [o for o in inline if o[0] == name and covers(o[1], count)
                 and (o[0], o[1], o[2]) not in seen]
    # The bodies cast their arguments to void pointers: a template loses to
    # the overload that takes them itself.
    overloads.sort(key=lambda o: o[2])
    if not overloads:
        return {name} if name in declared else set()
    return imports_of(overloads[0], declared, inline, types, seen)


def imports_of(overload, declared, inline, types, seen):
    key = (overload[0], overload[1], overload[2])
    if key in seen:
        return set()
    seen = seen | {key}
    names = set()
    for callee, count in overload[3]:
        names |= resolve(callee, count, declared, inline, types, seen)
    return names


def generate(include):
    declared, device_only = declared_functions(include)
    types = type_names(include) - set(declared)
    default, per_thread = renames(include)
    inline = inline_functions(include)
    lines = ["// Generated by generate_cuda_api_names.py from the headers of CUDA %s; do not edit."
             % cuda_version(include), ""]
    for name in sorted(declared):
        lines.append("CUDA_FUNCTION(\"%s\")" % name)
    for name in sorted(device_only):
        lines.append("DEVICE_FUNCTION(\"%s\")" % name)
    for name in sorted(types):
        lines.append("CUDA_TYPE(\"%s\")" % name)
    for header, name, to in default:
        lines.append("DEFAULT_RENAME(\"%s\", \"%s\", \"%s\")" % (header, name, to))
    for name in sorted(per_thread):
        lines.append("PER_THREAD(\"%s\", \"%s\")" % (name, per_thread[name]))
    overloaded = sorted({o[0] for o in inline})
    for name in overloaded:
        for low, high in sorted(declared.get(name, ())):
            lines.append("DECLARED(\"%s\", %d, %d)" % (name, low, high))
    rows = set()
    for overload in inline:
        imports = " ".join(sorted(imports_of(overload, declared, inline, types, frozenset())))
        rows.add((overload[0], overload[1][0], overload[1][1], overload[2], imports))
    for name, low, high, typed, imports in sorted(rows):
        lines.append("HEADER_ONLY(\"%s\", %d, %d, %s, \"%s\")"
                     % (name, low, high, "true" if typed else "false", imports))
    return "\n".join(lines) + "\n"


def cuda_version(include):
    text = read(include, "cuda.h")
    m = re.search(r"#define\s+CUDA_VERSION\s+(\d+)", text)
    if not m:
        return "(unknown version)"
    version = int(m.group(1))
    return "%d.%d" % (version // 1000, version % 1000 // 10)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--include", default="/usr/local/cuda/include")
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--output", default=os.path.join(here, "cuda_api_names.inc"))
    options = parser.parse_args()
    if not os.path.exists(os.path.join(options.include, "cuda_runtime_api.h")):
        sys.exit("no CUDA headers in %s" % options.include)
    text = generate(options.include)
    if options.output == "-":
        sys.stdout.write(text)
    else:
        with open(options.output, "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()
