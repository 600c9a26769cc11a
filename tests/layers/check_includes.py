#!/usr/bin/env python3
"""Every include of the program's own code runs down the layers, never up.

    check_includes.py SOURCE_ROOT

The link check beside this file catches a call into a higher layer, but not an include
of a higher layer's header that calls nothing there (a constant, an inline function, a
type): this reads every `#include` of each layer's sources, finds the file it names as
the compiler would (a quoted name beside the including file first, then from the source
root, which is the only include directory; a name in angle brackets from the source root
alone), and fails for each one that lands in a layer the including layer may not use.
Includes of anything outside the layers (Qt, the system, moc's output) are not looked at.
"""

import os
import re
import sys

# Which layers each layer's sources may include (the README's Architecture section):
#   app  ->  shell  ->  integrations, update  ->  platform  ->  foundation
ALLOWED = {
    'foundation': {'foundation'},
    'platform': {'platform', 'foundation'},
    'integrations': {'integrations', 'platform', 'foundation'},
    'update': {'update', 'platform', 'foundation'},
    'shell': {'shell', 'integrations', 'update', 'platform', 'foundation'},
    'app': {'app', 'shell', 'integrations', 'update', 'platform', 'foundation'},
}

SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.cxx', '.inl')
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(root, path):
    """The layer holding the file at path, or None outside the layers."""
    relative = os.path.relpath(os.path.realpath(path), root)
    top = relative.split(os.sep, 1)[0]
    return top if top in ALLOWED and not relative.startswith('..') else None


def resolve(root, including_file, delimiter, name):
    """The file the compiler would take for this include, or None when it is not one of
    the program's own files (Qt, the system, a generated file)."""
    candidates = []
    if delimiter == '"':
        candidates.append(os.path.join(os.path.dirname(including_file), name))
    candidates.append(os.path.join(root, name))
    for candidate in candidates:
        if os.path.isfile(candidate):
            return candidate
    return None


def check(root):
    root = os.path.realpath(root)
    faults = []
    files = {layer: 0 for layer in ALLOWED}
    checked = 0
    for layer in ALLOWED:
        for folder, _, names in os.walk(os.path.join(root, layer)):
            for name in sorted(names):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(folder, name)
                files[layer] += 1
                with open(path, encoding='utf-8', errors='replace') as f:
                    for number, line in enumerate(f, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = resolve(root, path, match.group(1), match.group(2))
                        target_layer = target and layer_of(root, target)
                        if not target_layer:
                            continue
                        checked += 1
                        if target_layer not in ALLOWED[layer]:
                            faults.append(f'{os.path.relpath(path, root)}:{number}: includes '
                                          f'{os.path.relpath(target, root)}, from {target_layer}/; '
                                          f'{layer}/ may include only '
                                          f'{", ".join(sorted(ALLOWED[layer]))}')
    # A tree where the check found nothing to read proves nothing.
    empty = [layer for layer, count in files.items() if count == 0]
    if empty:
        faults.append(f'no sources under {root} for: {", ".join(empty)}')
    elif checked == 0:
        faults.append(f'no includes of the layers under {root}')
    return faults, checked


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    faults, checked = check(argv[1])
    for fault in faults:
        print(fault)
    print(f'{checked} includes of the layers read; {"FAILED" if faults else "all run down the layers"}')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
