#!/usr/bin/env python3
"""Checks every project include ("..." or <...>) against the layer table of the build.

The table is read from the build files themselves: corvane_library(<name> <folder> [EXCLUDE ...]
USES ...) and corvane_program(<name> <source> USES ...) in CMakeLists.txt, corvane_library and
corvane_tests(<folder> USES ...) in tests/CMakeLists.txt, corvane_fuzz(<kind>... USES ...) in tests/fuzz/CMakeLists.txt
and corvane_bench(<name> USES ...) in bench/CMakeLists.txt.
A file may include the headers of its own library and of every library its own uses, directly or
through another; a test fixture or a program's header may be included wherever the headers it
includes may be. The library graph must have no cycle.

Usage: tools/check-layers.py [--root DIR]   (exit 0 when clean, 1 with one line per fault)
"""
import argparse
import os
import re
import sys

# "..." or <...>: a project header is found from the tree's root either way
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
SOURCE_DIRS = ('platform', 'manager', 'timing', 'display', 'apps', 'tests', 'tools', 'bench')


def calls(path, function):
    """Argument lists of every call of `function` in a CMake file, comments removed."""
    if not os.path.exists(path):
        return []
    text = '\n'.join(line.split('#', 1)[0] for line in open(path, encoding='utf-8').read().splitlines())
    found = []
    for m in re.finditer(r'(?<![\w])' + function + r'\s*\(', text):
        depth, i = 1, m.end()
        while depth and i < len(text):
            depth += {'(': 1, ')': -1}.get(text[i], 0)
            i += 1
        if m.start() > 0 and text[:m.start()].rstrip().endswith('function('):
            continue  # the definition itself
        found.append(text[m.end():i - 1].split())
    return found


def keyword_lists(args, keywords):
    out, key = {k: [] for k in keywords}, None
    head = []
    for a in args:
        if a in keywords:
            key = a
        elif key:
            out[key].append(a)
        else:
            head.append(a)
    return head, out


class Table:
    def __init__(self, root):
        self.root = root
        self.uses = {}      # unit -> project libraries it uses
        self.folders = {}   # folder -> unit
        self.excluded = {}  # unit -> folders left to another unit
        self.files = {}     # source file -> program
        self.libraries = set()
        top = os.path.join(root, 'CMakeLists.txt')
        tests = os.path.join(root, 'tests', 'CMakeLists.txt')
        for args in calls(top, 'corvane_library') + calls(tests, 'corvane_library'):
            (name, folder), kw = self._split(args, ('EXCLUDE', 'USES'))
            self.libraries.add(name)
            self._unit(name, kw['USES'])
            self.folders[folder] = name
            self.excluded[name] = kw['EXCLUDE']
        for args in calls(top, 'corvane_program'):
            (name, src), kw = self._split(args, ('USES',))
            self._unit(name, kw['USES'])
            self.files[src] = name
        for args in calls(tests, 'corvane_tests'):
            (folder,), kw = self._split(args, ('USES', 'ALONE'))
            name = 'tests_' + folder.replace('/', '_')
            self._unit(name, kw['USES'] + ['corvane_testsupport'])
            self.folders['tests/' + folder] = name
        # a fuzz target's file uses what its call names; the files shared by the targets (the
        # drivers) what every call names
        shared = None
        for args in calls(os.path.join(root, 'tests', 'fuzz', 'CMakeLists.txt'), 'corvane_fuzz'):
            kinds, kw = self._split(args, ('USES',))
            for kind in kinds:
                self._unit('fuzz_' + kind, kw['USES'])
                self.files['tests/fuzz/fuzz_%s.cpp' % kind] = 'fuzz_' + kind
            shared = set(kw['USES']) if shared is None else shared & set(kw['USES'])
        if shared is not None:
            self._unit('tests_fuzz', sorted(shared))
            self.folders['tests/fuzz'] = 'tests_fuzz'
        for args in calls(os.path.join(root, 'bench', 'CMakeLists.txt'), 'corvane_bench'):
            (name,), kw = self._split(args, ('USES',))
            self._unit('bench_' + name, kw['USES'])
            self.files['bench/%s.cpp' % name] = 'bench_' + name

    @staticmethod
    def _split(args, keywords):
        head, kw = keyword_lists(args, keywords)
        return head, kw

    def _unit(self, name, uses):
        self.uses[name] = [u for u in uses if u.startswith('corvane_')]

    def owner(self, path):
        if path in self.files:
            return self.files[path]
        best = None
        for folder in self.folders:
            if path.startswith(folder + '/') and (best is None or len(folder) > len(best)):
                best = folder
        return self.folders[best] if best else None

    def closure(self, unit, seen=None):
        seen = set() if seen is None else seen
        if unit in seen:
            return seen
        seen.add(unit)
        for u in self.uses.get(unit, []):
            self.closure(u, seen)
        return seen

    def cycle(self):
        state = {}

        def visit(u, path):
            state[u] = 1
            for v in self.uses.get(u, []):
                if state.get(v) == 1:
                    return path[path.index(v):] + [v] if v in path else path + [v]
                if v not in state:
                    c = visit(v, path + [v])
                    if c:
                        return c
            state[u] = 2
            return None

        for u in sorted(self.uses):
            if u not in state:
                c = visit(u, [u])
                if c:
                    return c
        return None


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    root = os.path.abspath(ap.parse_args().root)
    table = Table(root)
    faults = []
    for unit, uses in sorted(table.uses.items()):
        for u in uses:
            if u not in table.uses:
                faults.append('%s uses %s, which the build does not declare' % (unit, u))
    c = table.cycle()
    if c:
        faults.append('cycle of libraries: ' + ' -> '.join(c))
    def includes(path):
        """(line number, project file) of each include of `path`."""
        out = []
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                quoted, target = m.group(1) is not None, m.group(1) or m.group(2)
                if not os.path.exists(os.path.join(root, target)):
                    if not quoted:
                        continue  # a system or library header
                    target = os.path.normpath(os.path.join(os.path.dirname(path), target))
                    if not os.path.exists(os.path.join(root, target)):
                        continue  # generated or outside the project
                out.append((number, target))
        return out

    def outside(target, allowed, seen):
        """The first library header outside `allowed` that `target` brings in, or None. A test
        fixture or a program's header may be included wherever what it includes may be."""
        theirs = table.owner(target)
        if theirs is None or theirs in allowed:
            return None
        if theirs in table.libraries:
            return target, theirs
        if target in seen:
            return None
        seen.add(target)
        for _, t in includes(target):
            bad = outside(t, allowed, seen)
            if bad:
                return bad
        return None

    for top in SOURCE_DIRS:
        for d, dirs, names in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(x for x in dirs if not x.startswith('.') and not x.startswith('build'))
            for n in sorted(names):
                if not n.endswith(('.cpp', '.h', '.inc')):
                    continue
                path = os.path.relpath(os.path.join(d, n), root)
                mine = table.owner(path)
                if mine is None:
                    continue
                allowed = table.closure(mine)
                for number, target in includes(path):
                    bad = outside(target, allowed, set())
                    if not bad:
                        continue
                    via = '' if bad[0] == target else ' (through %s)' % target
                    faults.append('%s:%d: includes %s of %s%s, which %s does not use'
                                  % (path, number, bad[0], bad[1], via, mine))
    for f in faults:
        print(f)
    if faults:
        print('%d layer fault(s); the table is in CMakeLists.txt (corvane_library ... USES)' % len(faults))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
