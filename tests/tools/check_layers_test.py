#!/usr/bin/env python3
"""tools/check-layers.py on a copy of the tree: clean as it stands, and failing, with both files
named, on a planted upward include (in quotes or angle brackets), a planted include of a sibling's header, a fixture that
brings in an upper header and a cycle in the layer table."""
import os
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..'))
SCRIPT = os.path.join(SOURCE, 'tools', 'check-layers.py')
FOLDERS = ('platform', 'manager', 'timing', 'display', 'apps', 'tests', 'tools', 'bench')


def copy_tree(dest):
    for name in ('CMakeLists.txt',) + FOLDERS:
        src = os.path.join(SOURCE, name)
        if os.path.isdir(src):
            shutil.copytree(src, os.path.join(dest, name),
                            ignore=shutil.ignore_patterns('build*', '*.wav', '*.dat', '*.png', '*.svg'))
        else:
            shutil.copy(src, dest)


def run(root):
    r = subprocess.run([sys.executable, SCRIPT, '--root', root], capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


def append(root, path, text):
    with open(os.path.join(root, path), 'a', encoding='utf-8') as f:
        f.write(text)


failures = []


def expect(cond, what, out):
    if not cond:
        failures.append('%s\n--- output ---\n%s' % (what, out))


def case(plant, expected):
    with tempfile.TemporaryDirectory() as root:
        copy_tree(root)
        plant(root)
        rc, out = run(root)
        expect(rc == 1, 'planted fault not reported (rc %d)' % rc, out)
        for e in expected:
            expect(e in out, 'output lacks %r' % e, out)


with tempfile.TemporaryDirectory() as root:
    copy_tree(root)
    rc, out = run(root)
    expect(rc == 0, 'the tree as it stands is not clean (rc %d)' % rc, out)

# the race window's header included by the platform
case(lambda r: append(r, 'platform/Clock.h', '\n#include "timing/race/FormGara.h"\n'),
     ['platform/Clock.h:', 'timing/race/FormGara.h', 'corvane_timing_race', 'corvane_platform does not use'])
# a decoder family reached from the race layer, which only has the front
case(lambda r: append(r, 'timing/race/RaceCore.cpp', '\n#include "timing/decoders/families/SerX2.h"\n'),
     ['timing/race/RaceCore.cpp:', 'timing/decoders/families/SerX2.h', 'corvane_timing_race does not use'])
# the same, written with angle brackets: a project header is one either way
case(lambda r: append(r, 'timing/race/RaceCore.cpp', '\n#include <manager/core/Frame.h>\n'),
     ['timing/race/RaceCore.cpp:', 'manager/core/Frame.h', 'corvane_timing_race does not use'])
# the frame of the management program reaching a part above it
case(lambda r: append(r, 'manager/core/FormMain.cpp', '\n#include "manager/heats/FormBatterie.h"\n'),
     ['manager/core/FormMain.cpp:', 'manager/heats/FormBatterie.h', 'corvane_manager_core does not use'])
# a test of a lower layer using a fixture that brings in an upper header
case(lambda r: (append(r, 'tests/manager/core/DbFixture.h', '\n#include "manager/heats/FormBatterie.h"\n')),
     ['tests/manager/core/', 'manager/heats/FormBatterie.h', 'tests_manager_core does not use'])

# a fuzz target reaching past the platform it reads with
case(lambda r: append(r, 'tests/fuzz/fuzz_csv.cpp', '\n#include "manager/drivers/FormImportaNomi.h"\n'),
     ['tests/fuzz/fuzz_csv.cpp:', 'manager/drivers/FormImportaNomi.h', 'fuzz_csv does not use'])


def plant_cycle(root):
    p = os.path.join(root, 'CMakeLists.txt')
    s = open(p, encoding='utf-8').read()
    s = s.replace('corvane_library(corvane_racedb manager/core/db USES corvane_platform',
                  'corvane_library(corvane_racedb manager/core/db USES corvane_platform corvane_timing_race')
    open(p, 'w', encoding='utf-8').write(s)


case(plant_cycle, ['cycle of libraries', 'corvane_racedb'])

for f in failures:
    print(f)
print('check-layers: %d failure(s)' % len(failures))
sys.exit(1 if failures else 0)
