#!/usr/bin/env bash
# A mutation run of kxtool over every family of file it reads: km1, km2, km3, kv1, md2, the four
# image formats and import sources. The seeds are the sample character (`kxtool sample`), its
# skin in every image format, a few small models of Debian's assimp test set and, when the shared
# test data is there, its hostile files. Each mutant (bit flips, bytes set to edge values, 32-bit
# fields overwritten, cuts, repeated or dropped runs of bytes, and for manifests repeated,
# dropped or mangled lines) stays under 1 MB and is run through `kxtool info`, `info --json`,
# `render` (kv1, md2, km3) or `import`, each run bounded:
#   time    timeout -s KILL 20 s
#   memory  prlimit --as 3 GiB for a plain build; a sanitizer build (it reserves terabytes of
#           address space) gets ASan's hard_rss_limit_mb=3072 instead; import's own reader
#           child runs with --timeout 15 --max-memory 768, so a refused import stays under 1 GiB
# and measured with /usr/bin/time -v. A run is clean when kxtool exits 0 or 1 (a refusal with
# its cause) without a sanitizer report; a hang when the time limit kills it; a crash for any
# other end or a sanitizer report; big when its peak resident memory passes 1 GiB. Inputs of
# every finding are kept in OUT_DIR/findings.
#
# usage: fuzz/mutate_tools.sh KXTOOL OUT_DIR [MUTANTS_PER_SEED [RANDOM_SEED [JOBS]]]
#   KXTOOL            build/bin/kxtool (plain) or build/asan/bin/kxtool (ASan+UBSan)
#   OUT_DIR           made afresh: runs.tsv (one line a run), summary.txt, findings/
#   MUTANTS_PER_SEED  default 100; RANDOM_SEED default 1; JOBS default nproc
# Exits 1 when a run crashed, hung or went over 1 GiB. Not part of ./kx test: it takes minutes.
set -euo pipefail

KXTOOL="$(realpath "$1")"
OUT="$2"
PER_SEED="${3:-100}"
RANDOM_SEED="${4:-1}"
JOBS="${5:-$(nproc)}"
HERE="$(cd "$(dirname "$0")" && pwd)"
HOSTILE="$HERE/../../shared/testdata/hostile"
ASSIMP_MODELS=/usr/share/assimp/models

rm -rf "$OUT"
mkdir -p "$OUT/seeds" "$OUT/work" "$OUT/findings" "$OUT/runs"
OUT="$(realpath "$OUT")"

# --- seeds -------------------------------------------------------------------------------------
"$KXTOOL" sample "$OUT/work" >/dev/null
for ext in png tga jpg; do "$KXTOOL" image "$OUT/work/hero.bmp" "$OUT/work/hero.$ext" >/dev/null; done
for f in "$OUT"/work/*; do cp "$f" "$OUT/seeds/"; done
# A few small import sources of each kind assimp reads for skinned models.
for pattern in '*.smd' '*.md5mesh' '*.x' '*.dae' '*.fbx' '*.gltf' '*.glb' '*.ms3d' '*.b3d'; do
  find "$ASSIMP_MODELS" -name "$pattern" -size -200k 2>/dev/null | sort | head -2 |
    while read -r f; do cp "$f" "$OUT/seeds/src_$(basename "$f")"; done
done
if [ -d "$HOSTILE" ]; then
  for f in "$HOSTILE"/*.*; do
    case "$f" in *.md) ;; *) cp "$f" "$OUT/seeds/hostile_$(basename "$f")" ;; esac
  done
fi
chmod u+w "$OUT"/seeds/*

# --- mutants: written beside the sample, so texture names and manifest lines resolve --------
python3 - "$OUT/seeds" "$OUT/work" "$PER_SEED" "$RANDOM_SEED" <<'EOF'
import os, random, struct, sys
seeds, work, per_seed, rseed = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
rng = random.Random(rseed)
LIMIT = 1 << 20
EDGES = [0, 1, 0x7F, 0x80, 0xFF]
EDGE32 = [0, 1, -1, 0x7FFFFFFF, -0x80000000, 65536, 65537, 1 << 20, 0x7FC00000, 0x7F800000]

def mutate_bytes(b):
    b = bytearray(b)
    for _ in range(rng.choice([1, 1, 2, 4, 16])):
        if not b:
            b = bytearray(rng.randbytes(8))
        op = rng.randrange(6)
        at = rng.randrange(len(b))
        if op == 0:
            b[at] ^= 1 << rng.randrange(8)
        elif op == 1:
            b[at] = rng.choice(EDGES)
        elif op == 2 and len(b) >= 4:
            at = rng.randrange(len(b) - 3)
            b[at:at + 4] = struct.pack('<i', rng.choice(EDGE32))
        elif op == 3:
            del b[rng.randrange(len(b)):]
        elif op == 4:
            n = rng.randrange(1, 64)
            b[at:at] = b[at:at + n] * rng.randrange(1, 64)
        else:
            del b[at:at + rng.randrange(1, 64)]
    return bytes(b[:LIMIT - 1])

def mutate_lines(b):
    lines = b.split(b'\n')
    for _ in range(rng.choice([1, 2, 4])):
        op = rng.randrange(4)
        at = rng.randrange(len(lines))
        if op == 0:
            lines[at:at] = [lines[at]] * rng.choice([2, 100, 10000, 70000])
        elif op == 1 and len(lines) > 1:
            del lines[at]
        elif op == 2:
            lines[at] = rng.choice([b'', b'/dev/zero', b'.', b'x' * 1100, b'hero.km3', b'none.km1',
                                    lines[at] + b'\r', lines[at][:-1]])
        else:
            lines[at] = mutate_bytes(lines[at])
    return b'\n'.join(lines)[:LIMIT - 1]

for name in sorted(os.listdir(seeds)):
    data = open(os.path.join(seeds, name), 'rb').read()
    ext = name.rsplit('.', 1)[-1]
    for i in range(per_seed):
        out = mutate_lines(data) if ext == 'km3' and rng.random() < 0.5 else mutate_bytes(data)
        with open(os.path.join(work, f'mut_{name}_{i}.{ext}'), 'wb') as f:
            f.write(out)
EOF

# --- runs --------------------------------------------------------------------------------------
SANITIZED=0
symbols="$( (nm -D "$KXTOOL"; nm "$KXTOOL") 2>/dev/null || true)"
case "$symbols" in *__asan_init*) SANITIZED=1 ;; esac
export KXTOOL OUT SANITIZED
export LIBGL_ALWAYS_SOFTWARE=1 EGL_PLATFORM=surfaceless
export ASAN_OPTIONS=exitcode=86:hard_rss_limit_mb=3072:intercept_tls_get_addr=0:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:exitcode=86:print_stacktrace=1

# One run: the command for the mutant's kind, bounded, classified into one runs.tsv line.
run_one() {
  local input="$1" variant="$2" name ext tag scratch
  name="$(basename "$input")"
  ext="${name##*.}"
  tag="$name.$variant"
  scratch="$OUT/runs/$tag"
  mkdir -p "$scratch"
  local -a args
  case "$variant:$ext" in
    render:kv1|render:md2|render:km3) args=(render "$input" --out "$scratch/r.png" --size 64x64 --frames 2) ;;
    render:*) rm -rf "$scratch"; return 0 ;;
    json:*) args=(info --json "$input") ;;
    info:*) args=(info "$input") ;;
    import:*) args=(import "$input" "$scratch/out" --timeout 15 --max-memory 768) ;;
  esac
  local -a bound=()
  [ "$SANITIZED" = 1 ] || bound=(prlimit --as=$((3 << 30)) --)
  local status=0
  (cd "$OUT/work" && timeout -s KILL 20 /usr/bin/time -v -o "$scratch/time" "${bound[@]}" "$KXTOOL" \
    "${args[@]}" >"$scratch/stdout" 2>"$scratch/stderr") || status=$?
  local peak wall verdict=clean
  peak="$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$scratch/time" 2>/dev/null || true)"
  wall="$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$scratch/time" 2>/dev/null || true)"
  if [ "$status" -eq 137 ] || [ ! -s "$scratch/time" ]; then
    verdict=hang
  elif [ "$status" -gt 1 ] || grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$scratch/stderr"; then
    verdict=crash
  elif [ -n "$peak" ] && [ "$peak" -gt 1048576 ]; then
    verdict=big
  fi
  if [ "$verdict" != clean ]; then
    cp "$input" "$OUT/findings/$tag.$ext"
    cp "$scratch/stderr" "$OUT/findings/$tag.stderr"
  fi
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$verdict" "$status" "${peak:-0}" "${wall:-?}" "$variant" "$name" \
    >"$scratch/line"
  cat "$scratch/line" >>"$OUT/runs.tsv.part.$BASHPID"
  rm -rf "$scratch"
}
export -f run_one

for input in "$OUT"/work/mut_*; do
  case "$input" in
    *_src_*|*hostile_import*) echo "$input import" ;;
    *) echo "$input info"; echo "$input json"; echo "$input render" ;;
  esac
done | xargs -P "$JOBS" -L 1 bash -c 'run_one "$0" "$1"'

cat "$OUT"/runs.tsv.part.* >"$OUT/runs.tsv"
rm -f "$OUT"/runs.tsv.part.*
awk -F'\t' -v sanitized="$SANITIZED" '
  { runs++; count[$1]++; if ($3 > peak) { peak = $3; peakrun = $5 " " $6 }
    kind = $6; sub(/_[0-9]+\.[^.]*$/, "", kind); sub(/^mut_/, "", kind); byseed[kind]++ }
  END {
    printf "runs %d (%s build)\n", runs, sanitized ? "sanitizer" : "plain"
    printf "clean %d, crashes %d, hangs %d, over 1 GiB %d\n", count["clean"], count["crash"],
           count["hang"], count["big"]
    printf "peak resident memory %.1f MiB (%s)\n", peak / 1024, peakrun
  }' "$OUT/runs.tsv" | tee "$OUT/summary.txt"
[ -z "$(ls -A "$OUT/findings")" ]
