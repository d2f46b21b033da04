#!/usr/bin/env python3
"""Writes the MPEG-2 intensity-stereo fixtures of tests/mp3dec/intensity_stereo/.

Each fixture is a 22050 Hz joint-stereo Layer III stream of 208-byte frames. A data frame puts
the left channel's energy into one scale-factor band (every line of the band quantized to 1) and
leaves the right channel's spectrum empty, so every band lies above the right channel's data and
the right channel's scale factors are pure intensity positions. Two silent frames follow each
data frame, so that the decoded response of each band (one granule, the filter bank's overlap and
the synthesis delay) stands alone in the output.

manifest.txt lists one line per data frame:
    file frame band position illegal_position ms intensity_scale
from which the test derives what the standard asks of that band.

Usage: tools/make_intensity_stereo_fixtures.py [OUTPUT_DIR]
"""
import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
TABLES = os.path.join(ROOT, 'data', 'mpeg-audio-tables')

SAMPLE_RATE = 22050
BITRATE_KBPS = 64
FRAME_BYTES = 72 * BITRATE_KBPS * 1000 // SAMPLE_RATE  # one granule, no padding
SIDE_INFO_BYTES = 17  # MPEG-2, two channels
LEFT_GLOBAL_GAIN = 180
SILENT_FRAMES_AFTER_DATA = 2
LONG_PARTITIONS = (7, 7, 7)  # the intensity right channel's long-block partitions (table 3)


def read_long_bands():
    with open(os.path.join(TABLES, 'sfb_bands.txt')) as f:
        for line in f:
            fields = line.split()
            if fields[:2] == ['long', str(SAMPLE_RATE)]:
                return [int(v) for v in fields[2:]]
    raise SystemExit('no long bands for %d Hz' % SAMPLE_RATE)


def read_count1_b():
    """Quadruple (v, w, x, y) -> codeword bits of count1 table B."""
    codes = {}
    with open(os.path.join(TABLES, 'huffman.txt')) as f:
        lines = f.read().splitlines()
    start = lines.index('count1 B entries 16') + 1
    for line in lines[start:start + 16]:
        v, w, x, y, _, code = line.split()
        codes[(int(v), int(w), int(x), int(y))] = code
    return codes


def bitrate_index():
    with open(os.path.join(TABLES, 'bitrates.txt')) as f:
        for line in f:
            fields = line.split()
            if fields[:2] == ['mpeg2', '3']:
                return [int(v) for v in fields[2:]].index(BITRATE_KBPS)
    raise SystemExit('no MPEG-2 Layer III bitrates')


class BitWriter:
    def __init__(self):
        self.bits = []

    def put(self, value, count):
        self.bits.extend((value >> (count - 1 - i)) & 1 for i in range(count))
        return self

    def put_code(self, code):
        self.bits.extend(int(c) for c in code)
        return self

    def to_bytes(self, size):
        padded = self.bits + [0] * (8 * size - len(self.bits))
        assert len(padded) == 8 * size, 'frame overflow'
        return bytes(int(''.join(map(str, padded[i:i + 8])), 2) for i in range(0, len(padded), 8))


def left_spectrum_bits(band, bands, count1_b):
    """Count1 quadruples (table B) up to the end of `band`, every line of the band at +1."""
    start, end = bands[band], bands[band + 1]
    writer = BitWriter()
    for first in range(0, end, 4):
        quad = tuple(1 if start <= line < end else 0 for line in range(first, first + 4))
        writer.put_code(count1_b[quad])
        writer.bits.extend(0 for v in quad if v)  # positive signs
    return writer.bits


def right_scale_factor_bits(slen, positions):
    writer = BitWriter()
    band = 0
    for bits, count in zip(slen, LONG_PARTITIONS):
        for _ in range(count):
            writer.put(positions[band], bits)
            band += 1
    return writer.bits


def intensity_scalefac_compress(slen, intensity_scale):
    """The right channel's scalefac_compress giving partitions `slen` (table 3: below 180)."""
    isc = slen[0] * 36 + slen[1] * 6 + slen[2]
    assert slen[0] <= 4 and slen[1] <= 5 and slen[2] <= 5
    return isc << 1 | intensity_scale


def frame(mode_extension, left_bits, right_bits, right_sfc):
    header = BitWriter()
    header.put(0x7FF, 11).put(0b10, 2).put(0b01, 2).put(1, 1)  # MPEG-2, Layer III, no CRC
    header.put(bitrate_index(), 4).put(0, 2).put(0, 1).put(0, 1)  # 22050 Hz, no padding
    header.put(1, 2).put(mode_extension, 2).put(0, 4)  # joint stereo
    side = BitWriter().put(0, 8).put(0, 2)  # main_data_begin, private bits
    for bits, gain, sfc in ((left_bits, LEFT_GLOBAL_GAIN, 0), (right_bits, 0, right_sfc)):
        side.put(len(bits), 12).put(0, 9).put(gain, 8).put(sfc, 9).put(0, 1)  # long blocks
        side.put(0, 15).put(0, 4).put(0, 3).put(0, 1).put(1, 1)  # count1 table B
    body = BitWriter()
    body.bits = header.bits + side.bits + left_bits + right_bits
    return body.to_bytes(FRAME_BYTES)


def fixture(name, ms, slen, intensity_scale, positions, data_bands, bands, count1_b, manifest):
    mode_extension = (2 if ms else 0) | 1
    right_sfc = intensity_scalefac_compress(slen, intensity_scale)
    right_bits = right_scale_factor_bits(slen, positions)
    silent = frame(mode_extension, [], right_bits, right_sfc)
    frames = []
    for band in data_bands:
        # The band past the last scale factor takes the position of the band below it.
        partition = min(band, 20) // 7
        manifest.append('%s %d %d %d %d %d %d' % (name, len(frames), band, positions[min(band, 20)],
                                                  (1 << slen[partition]) - 1, int(ms), intensity_scale))
        frames.append(frame(mode_extension, left_spectrum_bits(band, bands, count1_b), right_bits, right_sfc))
        frames.extend([silent] * SILENT_FRAMES_AFTER_DATA)
    return b''.join(frames)


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'tests', 'mp3dec', 'intensity_stereo')
    os.makedirs(out_dir, exist_ok=True)
    bands = read_long_bands()
    count1_b = read_count1_b()
    manifest = []
    # (name, M/S on, partition widths, intensity scale, position of bands 0..20, bands with data)
    fixtures = [
        ('legal_under_ms.mp3', True, (3, 3, 3), 0,
         [b % 7 for b in range(21)], [0, 1, 2, 5, 6, 9, 13, 16, 20, 21]),
        ('legal_scale_1.mp3', False, (4, 4, 4), 1,
         [(3 * b + 1) % 15 for b in range(21)], [0, 1, 4, 8, 12, 19]),
        ('illegal_under_ms.mp3', True, (2, 3, 1), 0,
         [3, 1, 3, 0, 2, 3, 3, 7, 6, 7, 1, 7, 0, 7, 1, 0, 1, 1, 0, 1, 1], [0, 1, 3, 7, 8, 14, 15, 20, 21]),
        ('illegal_without_ms.mp3', False, (2, 3, 1), 0,
         [3, 1, 3, 0, 2, 3, 3, 7, 6, 7, 1, 7, 0, 7, 1, 0, 1, 1, 0, 1, 1], [0, 1, 3, 7, 8, 14, 15, 20, 21]),
        ('zero_length_partition.mp3', True, (0, 2, 0), 0,
         [0] * 7 + [1, 3, 2, 0, 3, 1, 2] + [0] * 7, [0, 6, 7, 8, 9, 10, 14, 21]),
    ]
    for name, ms, slen, scale, positions, data_bands in fixtures:
        data = fixture(name, ms, slen, scale, positions, data_bands, bands, count1_b, manifest)
        with open(os.path.join(out_dir, name), 'wb') as f:
            f.write(data)
    with open(os.path.join(out_dir, 'manifest.txt'), 'w') as f:
        f.write('# file frame band position illegal_position ms intensity_scale\n')
        f.write('\n'.join(manifest) + '\n')


if __name__ == '__main__':
    main()
