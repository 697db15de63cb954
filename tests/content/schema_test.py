#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The schemas describe the format the loader reads: every real and valid file passes,
each broken fixture whose mistake a schema can see fails, and the rest pass."""
import json
import pathlib
import sys

from jsonschema import Draft202012Validator

repo = pathlib.Path(sys.argv[1])
tests = repo / "tests" / "content"
schemas = {name: json.loads((repo / "content" / "schema" / name).read_text()) for name in
           ("content.schema.json", "settings.schema.json")}
for schema in schemas.values():
    Draft202012Validator.check_schema(schema)
validators = {name: Draft202012Validator(s) for name, s in schemas.items()}

# Mistakes that only the loader sees: syntax, duplicate keys, ranges that depend on the
# clip's frame count, references between clips, keyframe order.
loader_only = {"syntax", "duplicate_key", "label_out_of_range", "frame_out_of_range", "unknown_clip",
               "placeholder_unknown_clip", "placeholder_no_value", "keyframe_outside", "keyframe_order",
               "name_clash", "contains_itself"}

failures = []


def problems(path):
    schema = "settings.schema.json" if path.name == "settings.json" else "content.schema.json"
    data = json.loads(path.read_text(encoding="utf-8"))
    return [f"{'/'.join(map(str, e.absolute_path))}: {e.message}" for e in validators[schema].iter_errors(data)]


good = [p for p in sorted((repo / "content").rglob("*.json")) if "schema" not in p.parts]
good += sorted((tests / "valid").glob("*.json")) + sorted((tests / "needs").glob("*.json"))
for path in good:
    for p in problems(path):
        failures.append(f"{path}: should pass: {p}")

for path in sorted((tests / "broken").glob("*.json")):
    if path.stem == "syntax":
        continue
    found = problems(path)
    if path.stem in loader_only and found:
        failures.append(f"{path}: the schema should accept it, got: {found[0]}")
    if path.stem not in loader_only and not found:
        failures.append(f"{path}: the schema should reject it")

for f in failures:
    print(f)
print(f"{len(good)} valid files, {len(failures)} problems")
sys.exit(1 if failures else 0)
