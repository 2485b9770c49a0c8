#!/usr/bin/python3
"""Prints how bright the brightest pixel is (0 to 255, the largest channel) in the left part of
the top strip of the X display's screen: where GNOME's top bar shows its light "Activities"
label. Under the area picker that label is only seen dimmed, in the picker's frozen picture.

    topbar.py [ROWS]   (default 24 rows, the left quarter of the width)
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402

rows = int(sys.argv[1]) if len(sys.argv) > 1 else 24
root = Gdk.get_default_root_window()
width = root.get_width() // 4
shot = Gdk.pixbuf_get_from_window(root, 0, 0, width, rows)
if shot is None:
    sys.exit("topbar: the screen could not be read")
pixels = shot.get_pixels()
stride, channels = shot.get_rowstride(), shot.get_n_channels()
print(max(max(pixels[y * stride + x * channels:y * stride + x * channels + 3])
          for y in range(rows) for x in range(width)))
