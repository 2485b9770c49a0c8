#!/usr/bin/env python3
"""Renders the screenshot corpus for the text-recognition tests.

Web pages and application-like windows are drawn by Chromium (headless), terminals by xterm on a
private Xvfb display. The truth of every picture comes from the layout, never typed in: a script in
each page walks its text nodes and records the lines as the browser laid them out (dumped with
--dump-dom), and a terminal's truth is the output of the command it shows.

Writes NAME.png and NAME.json for every picture into the output folder. The JSON holds:
  kind     what the picture shows (article, table, files, sheet, terminal, menu, ...)
  scale    pixels per CSS pixel (point)
  blocks   in reading order; each {"type": "prose" | "row" | "item", "column": n, "cells": [...]}:
           a prose block's cells are its rendered lines, a row's cells the cells of one table
           row (which must come back on one line), an item's cell a lone label.

Usage: make_corpus.py OUTDIR [--only NAME...]
"""
import html.parser
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# Collects the lines of every element marked class="t ..." in document order, as laid out.
TRUTH_SCRIPT = r"""
<script>
function linesOf(el) {
  const words = [];
  const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
  let node;
  while ((node = walker.nextNode())) {
    const re = /\S+/g;
    let m;
    while ((m = re.exec(node.data))) {
      const r = document.createRange();
      r.setStart(node, m.index);
      r.setEnd(node, m.index + m[0].length);
      const rects = r.getClientRects();
      if (rects.length) words.push({w: m[0], top: rects[0].top, left: rects[0].left});
    }
  }
  const lines = [];
  for (const w of words) {
    const last = lines[lines.length - 1];
    if (last && Math.abs(last.top - w.top) < 3) last.words.push(w.w);
    else lines.push({top: w.top, words: [w.w]});
  }
  return lines.map(l => l.words.join(' '));
}
window.addEventListener('load', () => {
  const blocks = [];
  for (const el of document.querySelectorAll('.t')) {
    const column = parseInt(el.dataset.column || '0');
    if (el.classList.contains('row')) {
      const cells = [...el.querySelectorAll('.c')].map(c => linesOf(c).join(' ')).filter(s => s);
      blocks.push({type: 'row', column, cells});
    } else if (el.classList.contains('prose')) {
      blocks.push({type: 'prose', column, cells: linesOf(el)});
    } else {
      const text = linesOf(el).join(' ');
      if (text) blocks.push({type: 'item', column, cells: [text]});
    }
  }
  document.body.setAttribute('data-truth', JSON.stringify(blocks));
});
</script>
"""


def prose_source():
    with open('/usr/share/common-licenses/GPL-3', encoding='utf-8') as f:
        text = f.read()
    paragraphs = [' '.join(p.split()) for p in text.split('\n\n')]
    return [p for p in paragraphs if len(p) > 300 and not p.isupper()]


def run(command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kwargs).stdout


def dpkg_rows(count):
    out = run(['dpkg-query', '-W', '-f', '${Package}\t${Version}\t${Installed-Size}\t${Section}\n'])
    rows = [line.split('\t') for line in out.splitlines() if line.count('\t') == 3]
    rows = [r for r in rows if len(r[0]) < 24 and len(r[1]) < 22 and r[3]]
    step = max(1, len(rows) // count)
    return rows[::step][:count]


def file_rows(folder, count):
    rows = []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        try:
            st = os.lstat(path)
        except OSError:
            continue
        if os.path.isdir(path):
            kind, size = 'Folder', f'{len(os.listdir(path))} items'
        else:
            kind = (name.rsplit('.', 1)[1].upper() + ' file') if '.' in name else 'Document'
            size = f'{st.st_size / 1024:.1f} kB' if st.st_size >= 1024 else f'{st.st_size} bytes'
        modified = time.strftime('%d %b %Y %H:%M', time.gmtime(st.st_mtime))
        rows.append([name, size, kind, modified])
        if len(rows) == count:
            break
    return rows


def page(body, style, dark=False):
    colours = ('background:#1e1f22;color:#dcdcdc;' if dark else 'background:#fff;color:#111;')
    return (f'<!DOCTYPE html><html><head><meta charset="utf-8"><style>'
            f'body{{margin:0;{colours}font-family:"DejaVu Sans";hyphens:none}}{style}</style>'
            f'</head><body>{body}{TRUTH_SCRIPT}</body></html>')


def esc(s):
    return s.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')


def article(paragraphs, dark=False, font='Liberation Serif', size=17):
    half = len(paragraphs) // 2
    col = lambda ps, n: ''.join(f'<p class="t prose" data-column="{n}">{esc(p)}</p>' for p in ps)
    body = (f'<h1 class="t">Terms and Conditions</h1>'
            f'<div class="cols"><div class="col">{col(paragraphs[:half], 1)}</div>'
            f'<div class="col">{col(paragraphs[half:], 2)}</div></div>')
    style = (f'h1{{font:bold 28px "{font}";margin:24px 48px}}'
             f'.cols{{display:flex;gap:48px;margin:0 48px}}.col{{flex:1}}'
             f'p{{font:{size}px/1.45 "{font}";margin:0 0 14px;text-align:left}}')
    return page(body, style, dark)


def table(rows, header, dark=False):
    head = ''.join(f'<th class="c">{esc(h)}</th>' for h in header)
    trs = ''.join('<tr class="t row">' + ''.join(f'<td class="c">{esc(c)}</td>' for c in r) + '</tr>'
                  for r in rows)
    body = (f'<h2 class="t">Installed packages</h2>'
            f'<p class="t prose">The table below lists a few of the packages installed on this '
            f'machine, with their versions and the space they take on the disk.</p>'
            f'<table><tr class="t row">{head}</tr>{trs}</table>'
            f'<p class="t prose">Sizes are given in kilobytes as the package manager reports them.</p>')
    line = '#555' if dark else '#bbb'
    style = (f'h2{{font:bold 22px "Liberation Sans";margin:20px 32px}}'
             f'p{{font:15px/1.5 "Liberation Sans";margin:12px 32px;width:640px}}'
             f'table{{border-collapse:collapse;margin:8px 32px;font:14px "Liberation Sans"}}'
             f'td,th{{border:1px solid {line};padding:5px 14px;text-align:left}}'
             f'th{{background:{"#2b2d30" if dark else "#eef0f3"}}}')
    return page(body, style, dark)


def file_manager(rows, dark=False):
    places = ['Home', 'Documents', 'Downloads', 'Music', 'Pictures', 'Videos', 'Trash']
    side = ''.join(f'<div class="t place">{p}</div>' for p in places)
    head = '<div class="t row head">' + ''.join(
        f'<span class="c">{h}</span>' for h in ['Name', 'Size', 'Type', 'Modified']) + '</div>'
    body_rows = ''.join('<div class="t row">' + ''.join(f'<span class="c">{esc(c)}</span>' for c in r)
                        + '</div>' for r in rows)
    body = (f'<div class="bar t">/usr/share/doc</div><div class="main"><div class="side">{side}</div>'
            f'<div class="list">{head}{body_rows}</div></div>'
            f'<div class="status t">{len(rows)} items, free space 12.4 GB</div>')
    bg2 = '#2b2d30' if dark else '#f3f3f3'
    style = (f'body{{font:13px "DejaVu Sans"}}.bar{{padding:8px 16px;background:{bg2}}}'
             f'.main{{display:flex}}.side{{width:170px;padding:8px 0;background:{bg2}}}'
             f'.place{{padding:5px 18px}}.list{{flex:1;padding:4px 0}}'
             f'.row{{display:grid;grid-template-columns:260px 110px 150px 170px;padding:4px 16px}}'
             f'.row:nth-child(even){{background:{"#26282b" if dark else "#f7f8fa"}}}'
             f'.head{{font-weight:bold;border-bottom:1px solid #999}}'
             f'.status{{position:fixed;bottom:0;left:0;right:0;padding:4px 12px;font-size:12px;'
             f'background:{bg2}}}')
    return page(body, style, dark)


def sheet(dark=False):
    import random
    rnd = random.Random(7)
    letters = ['', 'A', 'B', 'C', 'D', 'E', 'F']
    head = '<tr class="t row">' + ''.join(f'<th class="c">{l}</th>' for l in letters) + '</tr>'
    months = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September']
    trs = ['<tr class="t row"><th class="c">1</th>' + ''.join(
        f'<td class="c">{h}</td>' for h in ['Month', 'Income', 'Costs', 'Balance', 'Share', 'Note'])
        + '</tr>']
    for i, m in enumerate(months, start=2):
        income = rnd.randint(1000, 9999)
        costs = rnd.randint(100, income)
        note = rnd.choice(['paid', 'open', 'late', 'checked'])
        cells = [m, f'{income:,}', f'{costs:,}', f'{income - costs:,}',
                 f'{100 * costs / income:.1f}%', note]
        trs.append(f'<tr class="t row"><th class="c">{i}</th>'
                   + ''.join(f'<td class="c">{c}</td>' for c in cells) + '</tr>')
    body = f'<div class="formula t">fx =SUM(B2:B10)</div><table>{head}{"".join(trs)}</table>'
    line = '#444' if dark else '#d0d0d0'
    style = (f'body{{font:13px "Liberation Sans"}}.formula{{padding:6px 12px}}'
             f'table{{border-collapse:collapse}}td,th{{border:1px solid {line};padding:3px 8px;'
             f'min-width:80px;text-align:right}}th{{background:{"#2b2d30" if dark else "#eee"};'
             f'font-weight:normal;text-align:center;min-width:30px}}')
    return page(body, style, dark)


def menu_window(size, dark=False):
    menubar = ['File', 'Edit', 'View', 'Insert', 'Format', 'Tools', 'Window', 'Help']
    items = [('New Window', 'Ctrl+N'), ('Open...', 'Ctrl+O'), ('Open Recent', ''),
             ('Save', 'Ctrl+S'), ('Save As...', 'Shift+Ctrl+S'), ('Export as PDF', ''),
             ('Print Preview', ''), ('Print...', 'Ctrl+P'), ('Properties', ''),
             ('Close Window', 'Ctrl+W'), ('Quit', 'Ctrl+Q')]
    bar = ''.join(f'<span class="t m">{m}</span>' for m in menubar)
    drop = ''.join(
        (f'<div class="t row it"><span class="c">{esc(a)}</span><span class="c k">{esc(b)}</span></div>'
         if b else f'<div class="t it">{esc(a)}</div>') for a, b in items)
    fields = ['Page 3 of 12', 'Words: 2,481', 'English (UK)', 'Insert mode', 'Zoom 100%']
    status = ''.join(f'<span class="t f">{f}</span>' for f in fields)
    body = (f'<div class="menubar">{bar}</div><div class="drop">{drop}</div>'
            f'<div class="status">{status}</div>')
    bg, bg2, fg = (('#2b2b2b', '#3c3f41', '#dddddd') if dark else ('#fafafa', '#ececec', '#222'))
    style = (f'body{{font:{size}px "DejaVu Sans";background:{bg};color:{fg}}}'
             f'.menubar{{background:{bg2};padding:3px 4px}}.m{{padding:2px 9px;display:inline-block}}'
             f'.drop{{position:absolute;left:8px;top:24px;width:250px;background:{bg2};'
             f'border:1px solid #888;padding:4px 0;box-shadow:0 2px 6px #0006}}'
             f'.it{{padding:3px 20px;display:flex;justify-content:space-between}}'
             f'.k{{opacity:.75}}'
             f'.status{{position:fixed;bottom:0;left:0;right:0;background:{bg2};padding:3px 6px}}'
             f'.f{{display:inline-block;padding:0 14px;border-right:1px solid #999}}')
    return page(body, style, dark)


def settings_form(dark=False):
    pairs = [('Display name', 'Robin Ashworth'), ('Email address', 'robin@example.org'),
             ('Language', 'English'), ('Time zone', 'Europe/London'),
             ('Start of the week', 'Monday'), ('Theme', 'Follow the system')]
    rows = ''.join(f'<div class="t row"><span class="c">{a}</span><span class="c v">{b}</span></div>'
                   for a, b in pairs)
    nav = ''.join(f'<div class="t n">{n}</div>' for n in
                  ['General', 'Accounts', 'Notifications', 'Privacy', 'Keyboard', 'About'])
    body = (f'<div class="wrap"><div class="nav">{nav}</div><div class="form">'
            f'<div class="t h">General settings</div>{rows}'
            f'<div class="t note">Changes are saved as soon as you make them.</div></div></div>')
    bg2 = '#26282b' if dark else '#f0f0f0'
    style = (f'body{{font:12px "DejaVu Sans"}}.wrap{{display:flex}}.nav{{width:160px;background:{bg2};'
             f'padding:10px 0;min-height:400px}}.n{{padding:6px 16px}}.form{{padding:12px 24px}}'
             f'.h{{font-size:16px;font-weight:bold;margin-bottom:10px}}'
             f'.row{{display:grid;grid-template-columns:170px 220px;padding:6px 0}}'
             f'.v{{border:1px solid #999;padding:2px 6px}}.note{{margin-top:14px;opacity:.8}}')
    return page(body, style, dark)


def chromium(args, tmp):
    command = ['chromium', '--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
               '--disable-background-networking', '--disable-component-update', '--disable-sync',
               f'--user-data-dir={tmp}', '--hide-scrollbars', '--virtual-time-budget=2000'] + args
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=120).stdout


class TruthReader(html.parser.HTMLParser):
    truth = None

    def handle_starttag(self, tag, attrs):
        if tag == 'body':
            self.truth = dict(attrs).get('data-truth')


def render_page(name, markup, size, scales, kind, out, tmp):
    path = os.path.join(tmp, name + '.html')
    with open(path, 'w', encoding='utf-8') as f:
        f.write(markup)
    url = 'file://' + path
    window = f'--window-size={size[0]},{size[1]}'
    reader = TruthReader()
    reader.feed(chromium([window, '--dump-dom', url], os.path.join(tmp, 'profile')))
    if not reader.truth:
        raise RuntimeError(f'{name}: the page gave no truth')
    blocks = json.loads(reader.truth)
    for scale in scales:
        base = f'{name}@{scale}x'
        png = os.path.join(out, base + '.png')
        chromium([window, f'--force-device-scale-factor={scale}', f'--screenshot={png}', url],
                 os.path.join(tmp, 'profile'))
        with open(os.path.join(out, base + '.json'), 'w', encoding='utf-8') as f:
            json.dump({'kind': kind, 'scale': scale, 'blocks': blocks}, f, indent=1)


def xwd_to_png(data, png):
    """Converts a 24/32-bit TrueColor ZPixmap xwd dump to PNG."""
    header = struct.unpack('>25I', data[:100])
    header_size, width, height = header[0], header[4], header[5]
    bits_per_pixel, bytes_per_line, byte_order = header[11], header[12], header[7]
    ncolors = header[19]
    if bits_per_pixel != 32:
        raise RuntimeError('only 32-bit xwd dumps are read')
    pixels = data[header_size + 12 * ncolors:]
    raw = bytearray()
    for y in range(height):
        row = pixels[y * bytes_per_line: y * bytes_per_line + 4 * width]
        raw.append(0)
        if byte_order == 0:  # LSB first: B G R x
            rgb = bytearray(3 * width)
            rgb[0::3] = row[2::4]
            rgb[1::3] = row[1::4]
            rgb[2::3] = row[0::4]
        else:
            rgb = bytearray(3 * width)
            rgb[0::3] = row[1::4]
            rgb[1::3] = row[2::4]
            rgb[2::3] = row[3::4]
        raw += rgb

    def chunk(kind, body):
        return (struct.pack('>I', len(body)) + kind + body
                + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff))
    with open(png, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
                + chunk(b'IDAT', zlib.compress(bytes(raw), 6)) + chunk(b'IEND', b''))


def start_display():
    """A private Xvfb display that answers, after up to three tries: (process, name)."""
    for _ in range(3):
        read, write = os.pipe()
        xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write), '-screen', '0', '3000x1900x24',
                                 '-nolisten', 'tcp', '-noreset'], pass_fds=[write],
                                stderr=subprocess.DEVNULL)
        os.close(write)
        display = ':' + os.read(read, 16).decode().strip()
        os.close(read)
        for _ in range(50):
            if subprocess.run(['xdpyinfo', '-display', display], capture_output=True).returncode == 0:
                return xvfb, display
            time.sleep(0.2)
        xvfb.terminate()
        xvfb.wait()
    raise RuntimeError('Xvfb did not start')


def terminals(out, tmp):
    """xterm showing real command output, dumped with xwd from a private Xvfb display."""
    if not (shutil.which('Xvfb') and shutil.which('xterm') and shutil.which('xwd')):
        print('skipping terminals: Xvfb, xterm or xwd missing', file=sys.stderr)
        return
    display = os.environ.get('DISPLAY')
    if display and subprocess.run(['xdpyinfo', '-display', display],
                                  capture_output=True).returncode == 0:
        xvfb = None  # the display the caller started (tests/ocr/corpus/run.py)
    else:
        xvfb, display = start_display()
    env = dict(os.environ, DISPLAY=display, LC_ALL='C', TZ='UTC')
    # (name, command, colours, font, points, pixels per point)
    commands = [
        ('terminal-ls', 'ls -l /usr/bin | head -40', ('white', 'black'), 'DejaVu Sans Mono', 11, 1),
        ('terminal-light', 'ls -l /usr/share | head -30', ('black', 'white'), 'Liberation Mono', 11,
         1),
        ('terminal-dark', 'ls -l /usr/lib/x86_64-linux-gnu | head -30',
         ('#d0d0d0', '#1c1c1c'), 'Liberation Mono', 12, 1),
        ('terminal-ls', 'ls -l /usr/bin | head -24', ('white', 'black'), 'DejaVu Sans Mono', 20, 2),
    ]
    try:
        for name, command, (fg, bg), font, size, scale in commands:
            output = subprocess.run(['sh', '-c', command], capture_output=True, text=True,
                                    env=env).stdout.splitlines()
            output = [line[:150] for line in output]
            script = os.path.join(tmp, name + '.sh')
            with open(script, 'w') as f:
                f.write(f'printf "\\033[H\\033[2J"\n{command} | cut -c1-150\nexec sleep 60\n')
            term = subprocess.Popen(['xterm', '-geometry', f'152x{len(output) + 3}+0+0', '-fa', font, '-fs', str(size),
                                     '-fg', fg, '-bg', bg, '+sb', '-b', '4', '-title', f'{name}-{scale}',
                                     '-e', 'sh', script], env=env)
            try:
                dump = None
                for _ in range(300):
                    time.sleep(0.2)
                    try:
                        ids = run(['xdotool', 'search', '--name', f'{name}-{scale}'], env=env).split()
                    except subprocess.CalledProcessError:
                        continue
                    if ids:
                        time.sleep(1.0)  # let the output draw
                        dump = subprocess.run(['xwd', '-silent', '-id', ids[0]], env=env,
                                              capture_output=True, check=True).stdout
                        break
                if dump is None:
                    raise RuntimeError(f'{name}: xterm did not appear (exit {term.poll()})')
                xwd_to_png(dump, os.path.join(out, f'{name}@{scale}x.png'))
                blocks = [{'type': 'row', 'column': 0, 'cells': line.split()} for line in output
                          if line.strip()]
                with open(os.path.join(out, f'{name}@{scale}x.json'), 'w') as f:
                    json.dump({'kind': 'terminal', 'scale': scale, 'blocks': blocks}, f, indent=1)
            finally:
                term.terminate()
                term.wait()
    finally:
        if xvfb:
            xvfb.terminate()
            xvfb.wait()


def main():
    out = sys.argv[1]
    only = sys.argv[sys.argv.index('--only') + 1:] if '--only' in sys.argv else None
    os.makedirs(out, exist_ok=True)
    paragraphs = prose_source()
    pages = [
        ('article', article(paragraphs[2:8]), (1280, 900), 'article'),
        ('article-dark', article(paragraphs[10:16], dark=True, font='DejaVu Sans', size=14),
         (1280, 900), 'article'),
        ('table', table(dpkg_rows(8)[1:], ['Package', 'Version', 'Size', 'Section']), (900, 560),
         'table'),
        ('table-dark', table(dpkg_rows(12)[4:11], ['Package', 'Version', 'Size', 'Section'], dark=True),
         (900, 560), 'table'),
        ('files', file_manager(file_rows('/usr/share/doc', 18)), (960, 640), 'files'),
        ('files-dark', file_manager(file_rows('/etc', 18), dark=True), (960, 640), 'files'),
        ('sheet', sheet(), (760, 420), 'sheet'),
        ('menu-11', menu_window(11), (800, 420), 'menu'),
        ('menu-12-dark', menu_window(12, dark=True), (800, 420), 'menu'),
        ('settings', settings_form(), (720, 420), 'form'),
        ('settings-dark', settings_form(dark=True), (720, 420), 'form'),
    ]
    with tempfile.TemporaryDirectory(prefix='vimbrel-corpus-') as tmp:
        for name, markup, size, kind in pages:
            if only is None or name in only:
                render_page(name, markup, size, (1, 2), kind, out, tmp)
        if only is None or any(n.startswith('terminal') for n in only):
            terminals(out, tmp)


if __name__ == '__main__':
    main()
