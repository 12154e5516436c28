"""kxtool import --json says what its help says: one "wrote" entry per file, each the text of the
plain run's 'wrote' line, that is the file's path in OUT_DIR and, for a model or motion, what it
holds in brackets; and every file named there exists.

usage: import_json_test.py KXTOOL MODEL WORK_DIR
"""
import json
import os
import shutil
import subprocess
import sys

KXTOOL, MODEL, WORK = sys.argv[1], sys.argv[2], sys.argv[3]
shutil.rmtree(WORK, ignore_errors=True)
out = os.path.join(WORK, "out")


def run(*args):
    result = subprocess.run([KXTOOL, "import", MODEL, out, "--name", "skin", *args],
                            capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"import {' '.join(args)} exited with {result.returncode}: {result.stderr}")
    return result.stdout


help_text = subprocess.run([KXTOOL, "import", "--help"], capture_output=True, text=True).stdout
lines = [line[len("wrote "):] for line in run().splitlines() if line.startswith("wrote ")]
document = json.loads(run("--json"))
failures = []
if "what it holds in brackets" not in help_text.replace("\n           ", " "):
    failures.append("the help does not say what a \"wrote\" entry holds")
if document["wrote"] != lines:
    failures.append(f"\"wrote\" is {document['wrote']}, the plain run wrote {lines}")
for entry in document["wrote"]:
    path = entry.split(" (")[0]
    if not path.startswith(out + os.sep) or not os.path.isfile(path):
        failures.append(f"the entry '{entry}' names no file in {out}")
if not any(" (" in entry for entry in document["wrote"]):
    failures.append("no entry says what its file holds")
shutil.rmtree(WORK, ignore_errors=True)
if failures:
    sys.exit("\n".join(failures))
print(f"{len(lines)} files, each as its 'wrote' line gives it")
