#!/usr/bin/env python3
"""Links the page with Asyncify instrumenting only the functions that can be
on the stack when one of the imports that suspend is called.

usage: asyncify_only.py [--wasm-dis PATH] LIST -- EM++ LINK COMMAND...

The command is first run as a probe, with no function instrumented and the
functions' names kept; its module is read (wasm-dis) and the functions that
may suspend are written to LIST, one a line, which the real link then takes
for -sASYNCIFY_ONLY. The imports that suspend are those of the command's
-sASYNCIFY_IMPORTS, and fd_sync (fsync: the storage's).

A function may suspend when it calls one that may, directly, or through the
table: a call through exceptions' invoke_* with a constant target goes to that
target; any other call through a pointer (a virtual call, a std::function, an
invoke_* of a loaded pointer) may go to every function of the table with the
same signature. Only the game's own code (and the library code instantiated on
its types) is followed through pointers: the libraries call back into nothing
of the game. main is the root: nothing else is called from the page's
JavaScript while the game waits.
"""
import os
import re
import subprocess
import sys

# The game's code, and dynCall_* and the wrappers of invoke_* that take i64:
# through them the JavaScript of invoke_* calls its target, so they are on
# the stack below it.
OURS = re.compile(r'sg::|^std::__2::__function::|^dynCall_|^legalfunc\$invoke_')


def unescape(name):
    return re.sub(r'\\([0-9a-f]{2})', lambda m: chr(int(m.group(1), 16)), name)


def signature(text):
    params = re.findall(r'\(param (?:\$\S+ )?([^()]*)\)', text)
    results = re.findall(r'\(result ([^()]*)\)', text)
    return tuple(' '.join(params).split()), tuple(' '.join(results).split())


def may_suspend(wat, suspending):
    types, sig, imports, table = {}, {}, {}, []
    calls = {}  # function -> (direct callees, constant invoke targets, signatures called through a pointer)
    loaded = []  # (function, invoke_* it calls with a loaded pointer)
    func = None
    with open(wat) as f:
        lines = f.read().split('\n')
    for i, line in enumerate(lines):
        m = re.match(r' \(type (\S+) \(func(.*)\)\)$', line)
        if m:
            types[m.group(1)] = signature(m.group(2))
            continue
        m = re.match(r' \(import "([^"]+)" "([^"]+)" \(func (\S+)(.*)\)\)$', line)
        if m:
            imports[m.group(3)] = m.group(1) + '.' + m.group(2)
            sig[m.group(3)] = signature(m.group(4))
            continue
        if line.startswith(' (elem '):
            # One segment at a constant offset, as wasm-ld lays the table out.
            # (Binaryen 120 names the segment: (elem $0 (i32.const 1) ...).)
            m = re.match(r' \(elem (?:\$\S+ )?\(i32\.const (\d+)\) (?:func )?(.*)\)$', line)
            if not m or table:
                sys.exit('asyncify_only.py: a table this script cannot read: ' + line[:80])
            table = [None] * int(m.group(1)) + m.group(2).split()
            continue
        m = re.match(r' \(func (\S+)(.*)$', line)
        if m:
            func = m.group(1)
            sig[func] = signature(m.group(2))
            calls[func] = (set(), set(), set())
            continue
        if func is None:
            continue
        m = re.match(r'\s*\(call ([^\s()]+)', line)
        if m:
            callee = m.group(1)
            if re.match(r'\$(legalfunc\$)?invoke_', callee):
                target = re.match(r'\s*\(i32\.const (\d+)\)$', lines[i + 1])
                if target:
                    calls[func][1].add(int(target.group(1)))
                else:
                    # Its signature once every function is read: a wrapper
                    # ($legalfunc$invoke_*) may come after its callers.
                    loaded.append((func, callee))
            else:
                calls[func][0].add(callee)
            continue
        m = re.match(r'\s*\(call_indirect (?:\$\S+ )?\(type ([^\s()]+)\)', line)
        if m:
            calls[func][2].add(types[m.group(1)])

    for func, callee in loaded:
        # invoke_*'s first parameter is the pointer, which the target lacks.
        params, results = sig[callee]
        calls[func][2].add((params[1:], results))
    # An invoke_* wrapper that takes i64 ($legalfunc$invoke_*) is on the stack
    # under its target, which it reaches through the JavaScript import.
    for func in calls:
        if func.startswith('$legalfunc$invoke_'):
            params, results = sig[func]
            calls[func][2].add((params[1:], results))

    may = {f for f in imports if f[1:] in suspending}
    missing = suspending - {f[1:] for f in imports}
    if missing:
        sys.exit('asyncify_only.py: no such import: ' + ', '.join(sorted(missing)))
    changed = True
    while changed:
        changed = False
        by_signature = {sig[t] for t in table if t in may}
        for f, (direct, targets, through) in calls.items():
            if f in may:
                continue
            ours = OURS.search(unescape(f[1:])) is not None
            if (direct & may or any(0 < t < len(table) and table[t] in may for t in targets)
                    or (ours and through & by_signature)):
                may.add(f)
                changed = True
    return sorted(unescape(f[1:]) for f in may if f not in imports)


def main():
    args = sys.argv[1:]
    wasm_dis = 'wasm-dis'
    if args[:1] == ['--wasm-dis']:
        wasm_dis, args = args[1], args[2:]
    if len(args) < 3 or args[1] != '--':
        sys.exit(__doc__)
    out, command = args[0], args[2:]
    only = [i for i, a in enumerate(command) if a.startswith('-sASYNCIFY_ONLY=')]
    imports = [a for a in command if a.startswith('-sASYNCIFY_IMPORTS=')]
    target = command.index('-o') + 1
    if len(only) != 1 or len(imports) != 1:
        sys.exit('asyncify_only.py: the command needs one -sASYNCIFY_ONLY and one -sASYNCIFY_IMPORTS')
    suspending = {n.strip() for n in imports[0].split('=', 1)[1].strip('[]').split(',')}
    suspending.add('__wasi_fd_sync')

    probe_dir = out + '.probe'
    os.makedirs(probe_dir, exist_ok=True)
    probe = list(command)
    probe[only[0]] = '-sASYNCIFY_ONLY=[sg_instrument_nothing]'
    probe[target] = os.path.join(probe_dir, 'probe.js')
    probe = [a for a in probe if a != '-sSINGLE_FILE']
    probe.append('--profiling-funcs')
    run = subprocess.run(probe, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        sys.stderr.write(run.stderr)
        sys.exit(run.returncode)
    wat = os.path.join(probe_dir, 'probe.wat')
    subprocess.run([wasm_dis, os.path.join(probe_dir, 'probe.wasm'), '-o', wat], check=True)
    names = may_suspend(wat, suspending)
    if 'main' not in names:
        sys.exit('asyncify_only.py: main cannot suspend: the imports that suspend are not called')
    # emscripten reads '.', '?' and '#' in these lists as other characters, and
    # Binaryen splits them at commas: a wildcard stands for each, and a name's
    # numbered copies (name.1) end in one.
    with open(out, 'w') as o:
        for n in names:
            o.write(re.sub(r'[,?#]', '*', re.sub(r'\..*', '*', n)) + '\n')

    command[only[0]] = '-sASYNCIFY_ONLY=@' + os.path.abspath(out)
    link = subprocess.run(command, stderr=subprocess.PIPE, text=True)
    sys.stderr.write(link.stderr)
    # A listed name the real link does not have means its module is not the probe's.
    if link.returncode == 0 and 'warning: Asyncify onlylist' in link.stderr:
        sys.exit('asyncify_only.py: the link and its probe differ')
    sys.exit(link.returncode)


if __name__ == "__main__":
    main()
