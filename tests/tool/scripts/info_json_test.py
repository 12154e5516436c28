"""kxtool info --json of every file kind: strict JSON, the same envelope and the same keys for the
same engine objects in every kind, enumerations by name, and every float in its shortest form
that reads back as the same 32-bit float.

usage: info_json_test.py KXTOOL WORK_DIR [TESTDATA_DIR]
"""
import json
import os
import shutil
import struct
import subprocess
import sys

KXTOOL, WORK = sys.argv[1], sys.argv[2]
TESTDATA = sys.argv[3] if len(sys.argv) > 3 else ""

ENVELOPE = ["file", "type"]
MODEL_KEYS = {"id", "modelType", "size", "center", "motions"}
VERTEX_MODEL_KEYS = MODEL_KEYS | {"vertexCount", "commands", "frames"}
MOTION_KEYS = {"name", "id", "motionType", "length", "attackLength", "decayLength", "rampFactor"}
VERTEX_MOTION_KEYS = MOTION_KEYS | {"fps", "frameIndices"}
SKELETAL_MOTION_KEYS = MOTION_KEYS | {"boneTracks"}
TEXTURE_KEYS = {"fileName", "width", "height", "redFirst"}
FOUND_TEXTURE_KEYS = TEXTURE_KEYS | {"loaded", "lookedIn", "error"}
MESH_KEYS = {"id", "positions", "normals", "vertexNormalLists", "faces", "materials",
             "textureGroups", "textures", "bones"}
MOTION_TYPES = {"CYCLE", "OVERLAY", "DEFAULT"}

failures = []


def fail(case, message):
    failures.append(f"{case}: {message}")


def run(*args):
    return subprocess.run([KXTOOL, *args], capture_output=True, text=True)


def to_f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def significant_digits(token):
    mantissa = token.lstrip("-").split("e")[0].split("E")[0].replace(".", "")
    return len(mantissa.strip("0")) or 1


def check_shortest(case, token):
    value = to_f32(float(token))
    for digits in range(1, significant_digits(token)):
        shorter = f"{value:.{digits - 1}e}"
        if to_f32(float(shorter)) == value:
            fail(case, f"{token} is longer than {shorter}, which reads back the same")
            return


def parse(case, text):
    floats = []

    def no_constant(name):
        raise ValueError(f"{name} is not JSON")

    def keep_float(token):
        floats.append(token)
        return float(token)

    data = json.loads(text, parse_constant=no_constant, parse_float=keep_float)
    for token in floats:
        check_shortest(case, token)
    return data


def has_keys(case, what, obj, keys):
    missing = keys - set(obj)
    if missing:
        fail(case, f"{what} lacks {sorted(missing)}: {sorted(obj)}")


def check_motion(case, motion, keys):
    has_keys(case, "motion", motion, keys)
    if motion.get("motionType") not in MOTION_TYPES:
        fail(case, f"motion type {motion.get('motionType')!r} is not a name")


def check_vertex_model(case, d):
    has_keys(case, "vertex model", d, VERTEX_MODEL_KEYS)
    if d.get("modelType") != "VERTEX":
        fail(case, f"modelType {d.get('modelType')!r}")
    for m in d.get("motions", []):
        check_motion(case, m, VERTEX_MOTION_KEYS)


def check_mesh(case, mesh):
    has_keys(case, "mesh", mesh, MESH_KEYS)
    for t in mesh.get("textures", []):
        has_keys(case, "mesh texture", t, FOUND_TEXTURE_KEYS)


def check_kv1(case, d):
    check_vertex_model(case, d)
    has_keys(case, "texture", d.get("texture", {}), FOUND_TEXTURE_KEYS)


def check_kv1_without_texture(case, d):
    check_kv1(case, d)
    texture = d.get("texture", {})
    if texture.get("loaded") is not False or "not found" not in texture.get("error", ""):
        fail(case, f"the missing texture is not reported: {texture}")
    if texture.get("lookedIn") != os.path.join(WORK, "lone"):
        fail(case, f"looked in {texture.get('lookedIn')!r}")
    if [m["name"] for m in d.get("motions", [])] != ["idle", "walk", "run", "wave"]:
        fail(case, "the motions are not described")


def check_md2(case, d):
    check_vertex_model(case, d)
    if d.get("header", {}).get("ident") != "IDP2":
        fail(case, f"ident {d.get('header', {}).get('ident')!r}")


def check_km1(case, d):
    check_mesh(case, d)


def check_km2(case, d):
    check_motion(case, d, SKELETAL_MOTION_KEYS)
    if d.get("motionType") != "OVERLAY":
        fail(case, f"the wave is a {d.get('motionType')!r}")


def check_km3(case, d):
    has_keys(case, "skeletal model", d, MODEL_KEYS | {"name", "meshes"})
    if d.get("modelType") != "SKELETAL":
        fail(case, f"modelType {d.get('modelType')!r}")
    for mesh in d.get("meshes", []):
        check_mesh(case, mesh)
    for m in d.get("motions", []):
        check_motion(case, m, SKELETAL_MOTION_KEYS)


def check_image(case, d):
    has_keys(case, "image", d, TEXTURE_KEYS | {"firstPixel"})


def prepare():
    shutil.rmtree(WORK, ignore_errors=True)
    sample = os.path.join(WORK, "sample")
    if run("sample", sample).returncode != 0:
        sys.exit("kxtool sample failed")
    for ext in ("png", "tga", "jpg"):
        if run("image", os.path.join(sample, "hero.bmp"), os.path.join(WORK, "hero." + ext)).returncode:
            sys.exit(f"kxtool image to {ext} failed")
    os.makedirs(os.path.join(WORK, "lone"))
    shutil.copy(os.path.join(sample, "hero.kv1"), os.path.join(WORK, "lone"))
    return sample


def cases(sample):
    table = [
        # (file, type, exit code, options, check)
        (os.path.join(sample, "hero.kv1"), "kv1", 0, [], check_kv1),
        (os.path.join(sample, "hero.kv1"), "kv1", 0, ["--vertices"], check_kv1),
        (os.path.join(WORK, "lone", "hero.kv1"), "kv1", 1, [], check_kv1_without_texture),
        (os.path.join(sample, "hero.md2"), "md2", 0, [], check_md2),
        (os.path.join(sample, "hero.km1"), "km1", 0, [], check_km1),
        (os.path.join(sample, "wave.km2"), "km2", 0, [], check_km2),
        (os.path.join(sample, "hero.km3"), "km3", 0, [], check_km3),
        (os.path.join(sample, "hero.bmp"), "bmp", 0, [], check_image),
        (os.path.join(WORK, "hero.png"), "png", 0, [], check_image),
        (os.path.join(WORK, "hero.tga"), "tga", 0, [], check_image),
        (os.path.join(WORK, "hero.jpg"), "jpg", 0, [], check_image),
    ]
    if TESTDATA:
        table.append((os.path.join(TESTDATA, "md2", "sydney.md2"), "md2", 0, ["--vertices"],
                      check_md2))
    return table


def main():
    for path, kind, code, options, check in cases(prepare()):
        case = " ".join(["info", os.path.basename(path), "--json", *options])
        result = run("info", path, "--json", *options)
        if result.returncode != code:
            fail(case, f"exit {result.returncode}, not {code}: {result.stderr.strip()}")
        try:
            data = parse(case, result.stdout)
        except ValueError as e:
            fail(case, f"not JSON: {e}")
            continue
        if list(data)[:2] != ENVELOPE or data["file"] != path or data["type"] != kind:
            fail(case, f"envelope {list(data)[:2]} {data.get('file')!r} {data.get('type')!r}")
        check(case, data)
    for f in failures:
        print(f)
    return 1 if failures else 0


sys.exit(main())
