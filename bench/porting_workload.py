"""What the benches share: a generated stand-in for real CUDA source trees
and their porting rules, the CUDA-like text, where the corpus of real CUDA
code is, and the timing of one process.

The shape follows what real trees look like under typical porting rules:
median file 9 KB, mean 14 KB; 71 % of the files hold no match of any
selecting expression, and a file has on average 0.6 rules that select
anything. Deterministic: the same seed gives the same tree.
"""
import json
import math
import os
import random
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# The lines of the CUDA-like text, shared with rewriter_bench.cc: each "%"
# stands for a number that varies from line to line.
CUDA_LIKE_LINES_FILE = os.path.join(HERE, "cuda_like_lines.txt")
with open(CUDA_LIKE_LINES_FILE) as _lines:
    CUDA_LIKE_LINES = _lines.read().splitlines(keepends=True)

# Thirteen porting rules: kernel-launch arguments, __launch_bounds__,
# __restrict__, cudaMemcpy kinds, versioned _v2 names, #pragma unroll counts,
# stream and event flags, asm clobbers, warp intrinsics.
RULES = [
    (r"<<<[^>]*>>>", [r"<<<[^,]*,[^,>]*(,[^>]*)>>>", r"<<<[^>]*?(\s+)>>>"]),
    (r"__launch_bounds__\([^)]*\)\s*", [r"(__launch_bounds__\([^)]*\)\s*)"]),
    (r"\b__restrict__\b\s*", [r"(__restrict__\s*)"]),
    (r"cudaMemcpy\([^;]*\);", [r"(,\s*cudaMemcpy(?:HostToDevice|DeviceToHost|DeviceToDevice|Default))\)"]),
    (r"\bcu[A-Z]\w*_v2\b", [r"(_v2)$"]),
    (r"#pragma\s+unroll[ \t]*\d+", [r"unroll([ \t]*\d+)"]),
    (r"cudaStreamCreateWithFlags\([^;]*\);", [r"cudaStreamCreate(WithFlags)", r"(,\s*cudaStream\w+)\)"]),
    (r"cudaEventCreateWithFlags\([^;]*\);", [r"cudaEventCreate(WithFlags)", r"(,\s*cudaEvent\w+)\)"]),
    (r"asm\s*(?:volatile\s*)?\([^;]*\);", [r"(\s*:\s*\"memory\")\s*\)", r"asm(\s*volatile)"]),
    (r"cudaMemcpyAsync\([^;]*\);", [r"(,\s*stream)\)", r"cudaMemcpy(Async)"]),
    (r"__shfl_(?:down_|up_|xor_)?sync\([^)]*\)", [r"__shfl_\w*?(_sync)\(", r"\((0x[fF]+,\s*)"]),
    (r"cudaDeviceSetSharedMemConfig\([^)]*\);\n?", [r"(cudaDeviceSetSharedMemConfig\([^)]*\);\n?)"]),
    (r"__syncwarp\([^)]*\)", [r"__syncwarp\((\s*\w+\s*)\)"]),
]

# Lines that no selecting expression selects.
FILLER = [
    "#include <cstdio>\n",
    "#include \"common/helpers.h\"\n",
    "namespace kernels {{\n",
    "template <typename T>\n",
    "__global__ void scale_{n}(T* out, const T* in, int count) {{\n",
    "  int i = blockIdx.x * blockDim.x + threadIdx.x;\n",
    "  if (i < count) out[i] = in[i] * static_cast<T>({n});\n",
    "}}\n",
    "  __shared__ float tile_{n}[32][33];\n",
    "  float acc = 0.0f;  // accumulates partial sums of row {n}\n",
    "  for (int k = 0; k < width; ++k) acc += a[row * width + k] * b[k * width + col];\n",
    "  checkCudaErrors(cudaMalloc(&d_buffer_{n}, bytes));\n",
    "  checkCudaErrors(cudaFree(d_buffer_{n}));\n",
    "  __syncthreads();\n",
    "  if (threadIdx.x == 0) atomicAdd(&result[blockIdx.x], acc);\n",
    "  std::vector<float> host_{n}(count, 0.0f);\n",
    "  printf(\"iteration %d: %f\\n\", iter, value_{n});\n",
    "}}  // namespace kernels\n",
    "\n",
    "/* Reduction over a block: each warp first folds its own values. */\n",
]

# For each rule, lines that it selects.
TRIGGERS = [
    ["  scale_{n}<<<grid, block, 0, stream>>>(d_out, d_in, n);\n",
     "  reduce<<<blocks, threads, threads * sizeof(float), s{n}>>>(d_in, d_out);\n"],
    ["__global__ void __launch_bounds__(256, 2) fused_{n}(float* x) {{\n"],
    ["__global__ void add_{n}(float* __restrict__ out, const float* __restrict__ in) {{\n"],
    ["  cudaMemcpy(h_out, d_out, bytes_{n}, cudaMemcpyDeviceToHost);\n"],
    ["  cuMemAlloc_v2(&device_ptr_{n}, size);\n", "  cuMemcpyHtoD_v2(device_ptr_{n}, host, size);\n"],
    ["#pragma unroll 4\n"],
    ["  cudaStreamCreateWithFlags(&stream_{n}, cudaStreamNonBlocking);\n"],
    ["  cudaEventCreateWithFlags(&event_{n}, cudaEventDisableTiming);\n"],
    ["  asm volatile(\"bar.sync 0;\" : : : \"memory\");\n"],
    ["  cudaMemcpyAsync(d_buf, h_buf, size_{n}, cudaMemcpyHostToDevice, stream);\n"],
    ["  v += __shfl_down_sync(0xffffffff, v, {n});\n"],
    ["  cudaDeviceSetSharedMemConfig(cudaSharedMemBankSizeEightByte);\n"],
    ["  __syncwarp(mask);\n"],
]


def write_rules(directory):
    """Writes the rules as regprune's YAML and as the Python peer's JSON."""
    def quote(s):
        return "'" + s.replace("'", "''") + "'"
    yaml_path = os.path.join(directory, "porting_rules.yaml")
    with open(yaml_path, "w") as f:
        f.write("match:\n")
        for expstr, removals in RULES:
            f.write(f"  - expstr: {quote(expstr)}\n    group_remove:\n")
            for removal in removals:
                f.write(f"      - {quote(removal)}\n")
    json_path = os.path.join(directory, "porting_rules.json")
    with open(json_path, "w") as f:
        json.dump([{"expstr": e, "group_remove": r} for e, r in RULES], f)
    return yaml_path, json_path


def source_text(size, rng, rules_hit=(), triggers_per_kb=0.0):
    """About `size` bytes of CUDA-like source; when `rules_hit` names rules,
    their trigger lines are spread through it at the given density (at least
    one each)."""
    lines, total, n = [], 0, 0
    triggers = [t for r in rules_hit for t in TRIGGERS[r]]
    while total < size:
        if triggers and rng.random() < triggers_per_kb * 40 / 1024:
            line = rng.choice(triggers)
        else:
            line = rng.choice(FILLER)
        line = line.format(n=n % 997)
        lines.append(line)
        total += len(line)
        n += 1
    for r in rules_hit:  # each rule that hits holds at least one match
        lines.insert(rng.randrange(len(lines) + 1), TRIGGERS[r][0].format(n=n))
    return "".join(lines).encode()


def write_tree(directory, files=300, seed=7):
    """A tree of `files` source files; returns their paths."""
    rng = random.Random(seed)
    mu, sigma = math.log(9 * 1024), math.sqrt(2 * math.log(14 / 9))
    paths = []
    for i in range(files):
        size = int(min(rng.lognormvariate(mu, sigma), 512 * 1024))
        hit = []
        if rng.random() >= 0.71:  # 29 % of files hold matches: ~2 rules each
            hit = rng.sample(range(len(RULES)), rng.choice([1, 2, 2, 3]))
        path = os.path.join(directory, f"file_{i:03}.cu")
        with open(path, "wb") as f:
            f.write(source_text(size, rng, hit, triggers_per_kb=0.3))
        paths.append(path)
    return paths


def dense_source(size, seed=11):
    """Source where every rule selects, for whole-file figures."""
    return source_text(size, random.Random(seed), range(len(RULES)), triggers_per_kb=2.0)


# Porting rules of the shapes real rule files hold beyond those above, for
# the figures over real CUDA code: an alternation of literals first;
# alternatives each with a literal of their own; a literal start common in
# CUDA code followed by a group; a word boundary before a keyword; nested
# parenthesised argument lists; two removal expressions. The last field
# says whether the literal the rule's matches begin with is rare in CUDA
# code, which makes its passes the yardstick of the others.
SHAPE_RULES = [
    (r"\b(?:cudaFuncGetAttributes|cudaPointerGetAttributes|cudaOccupancyMaxPotentialBlockSize)\s*\(",
     [r"(\s+)\("], True),
    (r"\bconst\s+__restrict__\b|\b__restrict__\s+const\b", [r"(__restrict__\s*)"], False),
    (r"\bcuda(?:Memset|Memcpy2D|Memcpy3D)(?:Async)?\s*\(", [r"(Async)"], False),
    (r"\b__(?:ldg|ldcg|ldcs|shfl|shfl_down|shfl_xor)\s*\(", [r"__(shfl_)\w+"], False),
    (r"\bvolatile\b\s*", [r"(volatile\s*)"], False),
    (r"\b__device__\s+__forceinline__\b", [r"(__forceinline__)"], False),
    (r"\bcudaMemcpyToSymbol\s*\((?:[^()]|\((?:[^()]|\([^()]*\))*\))*\)", [r"(,\s*cudaMemcpyHostToDevice)\)"],
     True),
    (r"\bcheckCudaErrors\s*\((?:[^()]|\((?:[^()]|\([^()]*\))*\))*\);", [r"^(checkCudaErrors\s*\()", r"(\));$"],
     False),
    (r"\bcudaMallocHost\s*\([^;]*\);", [r"cudaMalloc(Host)", r"(\(void\s*\*\*\)\s*)"], False),
    (r"\bcudaThreadSynchronize\b", [r"cuda(Thread)Synchronize"], True),
    (r"\b(?:cudaEventRecord|cudaStreamSynchronize)\s*\(\s*\w+\s*(?:,\s*0\s*)?\)",
     [r"(,\s*0\s*)\)"], False),
    (r"\btexture\s*<[^>]*>", [r"(,\s*cudaReadModeElementType)"], True),
    (r"<<<\s*[^,>]+,\s*[^,>]+(?:,\s*0\s*)?>>>", [r"(,\s*0\s*)>>>", r"<<<(\s+)"], False),
]


def write_shape_rules(directory):
    """Writes SHAPE_RULES as regprune's YAML and as the peers' JSON."""
    def quote(s):
        return "'" + s.replace("'", "''") + "'"
    yaml_path = os.path.join(directory, "shape_rules.yaml")
    with open(yaml_path, "w") as f:
        f.write("match:\n")
        for expstr, removals, _ in SHAPE_RULES:
            f.write(f"  - expstr: {quote(expstr)}\n    group_remove:\n")
            for removal in removals:
                f.write(f"      - {quote(removal)}\n")
    json_path = os.path.join(directory, "shape_rules.json")
    with open(json_path, "w") as f:
        json.dump([{"expstr": e, "group_remove": r} for e, r, _ in SHAPE_RULES], f)
    return yaml_path, json_path


def corpus_text(root):
    """The .cu, .cuh, .h and .cpp files under `root`, in path order, as one
    text; None where there is no such directory."""
    if not os.path.isdir(root):
        return None
    paths = []
    for directory, _, names in os.walk(root):
        paths += [os.path.join(directory, n) for n in names
                  if os.path.splitext(n)[1] in (".cu", ".cuh", ".h", ".cpp")]
    parts = []
    for path in sorted(paths):
        with open(path, "rb") as f:
            parts.append(f.read())
    return b"".join(parts)


def cuda_like_text(size):
    """About `size` bytes of CUDA_LIKE_LINES in turn, as rewriter_bench.cc
    makes its text."""
    parts, total, line = [], 0, 0
    while total < size:
        text = CUDA_LIKE_LINES[line % len(CUDA_LIKE_LINES)].replace("%", str(line % 1000))
        parts.append(text)
        total += len(text)
        line += 1
    return "".join(parts).encode()


def corpus_root():
    """The corpus of real CUDA code: REGPRUNE_BENCH_CORPUS, else the shared
    corpus beside the repository (../shared/corpus). It need not exist."""
    return (os.environ.get("REGPRUNE_BENCH_CORPUS")
            or os.path.normpath(os.path.join(HERE, "..", "..", "shared", "corpus")))


# The endings of the source files the checker benches take from the corpus.
SOURCE_SUFFIXES = (".cu", ".cuh", ".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".hxx", ".inl")


def corpus_files(root):
    """The source files under `root` (hidden ones left out), relative to it,
    in the order of a sorted walk."""
    found = []
    for directory, dirs, names in os.walk(root):
        dirs.sort()
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES) and not name.startswith("."):
                found.append(os.path.relpath(os.path.join(directory, name), root))
    return found


def spawn_seconds(argv):
    """The wall time of one run of `argv`, which must succeed; spawned without
    a shell or a fork of this interpreter, so that little but the run is
    timed."""
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ)
    _, status = os.waitpid(pid, 0)
    assert os.waitstatus_to_exitcode(status) == 0, argv
    return time.perf_counter() - start
