"""compare_pictures.py A B [LIMIT]: exit 0 when the two pictures have the same size and their mean
difference per channel is below LIMIT (default 2), else 1; prints the means."""
import sys

from PIL import Image


def main():
    a = Image.open(sys.argv[1]).convert("RGBA")
    b = Image.open(sys.argv[2]).convert("RGBA")
    limit = float(sys.argv[3]) if len(sys.argv) > 3 else 2.0
    if a.size != b.size:
        print(f"{sys.argv[1]} is {a.size}, {sys.argv[2]} is {b.size}")
        return 1
    pixels = a.size[0] * a.size[1]
    means = []
    for channel in range(4):
        pa, pb = a.getdata(channel), b.getdata(channel)
        means.append(sum(abs(x - y) for x, y in zip(pa, pb)) / pixels)
    print("mean difference per channel (RGBA): " + ", ".join(f"{m:.3f}" for m in means))
    return 0 if all(m < limit for m in means) else 1


if __name__ == "__main__":
    sys.exit(main())
