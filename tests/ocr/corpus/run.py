#!/usr/bin/env python3
"""Renders the screenshot corpus, reads it with ocr_corpus_read and scores it with --check.

Usage: run.py WORKDIR OCR_CORPUS_READ
The corpus is rendered into WORKDIR/pictures (again on every run: the truth of the listings and
tables is taken from this machine) and read into WORKDIR/read.
"""
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    work, reader = sys.argv[1], sys.argv[2]
    pictures = os.path.join(work, 'pictures')
    read = os.path.join(work, 'read')
    for folder in (pictures, read):
        shutil.rmtree(folder, ignore_errors=True)
    # The terminals are drawn on a private display started the way the desktop tests start one.
    root = os.path.normpath(os.path.join(HERE, '..', '..', '..'))
    subprocess.run(['bash', '-c', 'source "$1"; start_xdisplay 3000x1900; "$2" "$3" "$4"', 'corpus',
                    os.path.join(root, 'scripts', 'xdisplay.sh'), sys.executable,
                    os.path.join(HERE, 'make_corpus.py'), pictures], check=True)
    files = sorted(os.path.join(pictures, f) for f in os.listdir(pictures) if f.endswith('.png'))
    subprocess.run([reader, read] + files, check=True)
    return subprocess.run([sys.executable, os.path.join(HERE, 'score.py'), pictures, read,
                           '--check']).returncode


if __name__ == '__main__':
    sys.exit(main())
