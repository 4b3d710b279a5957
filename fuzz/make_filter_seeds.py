#!/usr/bin/env python3
"""Writes the large seeds of fuzz_filters into corpus/filters: texts of the
shapes that once made the program slow or wrong, at 64 KB to 1 MB, each as
the input itself (first byte 0) for one filter (second byte). A text this
size reaches the filters only from a seed: the fuzzer's mutations grow an
input a few bytes at a time. The mutations then change the filter byte, so
that every filter meets every shape.

Usage: make_filter_seeds.py [FOLDER]"""

import os
import sys

KB = 1024


def repeat(unit, size):
    return unit * (size // len(unit))


# name: (filter byte, text); the filter bytes are spread over the 35 filters
# and the replace entry (36).
SHAPES = {
    # Long lines without a break opportunity: a run of one letter, a hex
    # dump, accented and wide characters, and one with a single space.
    "long_line_letters_64k": (3, b"x" * (64 * KB)),
    "long_line_hex_dump_256k": (11, repeat(b"0123456789abcdef", 256 * KB)),
    "long_line_letters_1m": (19, b"x" * (1024 * KB)),
    "long_line_accented_256k": (27, repeat("é".encode(), 256 * KB)),
    "long_line_cjk_and_emoji_512k": (35, repeat("漢字😀".encode(), 512 * KB)),
    "long_line_one_space_1m": (7, b"x" * (512 * KB) + b" " + b"y" * (512 * KB - 1)),
    # Empty lines: runs of each line end, and of them all in turn.
    "empty_lines_cr_64k": (1, b"\r" * (64 * KB)),
    "empty_lines_lf_256k": (14, b"\n" * (256 * KB)),
    "empty_lines_crlf_1m": (22, repeat(b"\r\n", 1024 * KB)),
    "line_ends_in_turn_512k": (30, repeat(b"\r\n\n\r", 512 * KB)),
    # Runs of carriage returns between words and around long lines.
    "cr_runs_between_words_256k": (5, repeat(b"word" + b"\r" * 60, 256 * KB)),
    "cr_runs_and_long_lines_1m": (16, repeat(b"x" * 4000 + b"\r" * 1000, 1024 * KB)),
    # Ordinary prose of the same size, for the filters that split it.
    "prose_with_spaces_1m": (25, repeat(b"A line of text, with  two spaces. See www.example.com/a.b.\r", 1024 * KB)),
    "backtracking_runs_256k": (36, repeat(b"x" * 21 + b"z", 256 * KB)),
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "corpus", "filters")
    for name, (filter_byte, text) in SHAPES.items():
        with open(os.path.join(folder, "shape-" + name), "wb") as f:
            f.write(bytes([0, filter_byte]) + text)


if __name__ == "__main__":
    main()
