# Sourced by the line benchmarks: provides $UTF8_TEXT, 1 GiB of generated
# UTF-8-heavy text: lines of Greek, Cyrillic, CJK and ASCII words and
# identifiers with numbers and punctuation (most of the bytes belong to
# multi-byte sequences).
# Lines are drawn from a seeded pool of 200,000, so the text is the same on
# every machine. Made once, outside the repository, in $PRASK_KERNEL_DIR.

PRASK_KERNEL_DIR=${PRASK_KERNEL_DIR:-/tmp/prask-bench}
UTF8_TEXT=$PRASK_KERNEL_DIR/utf8-1g.txt

if [[ ! -s $UTF8_TEXT ]]; then
  mkdir -p "$PRASK_KERNEL_DIR"
  echo "generating $UTF8_TEXT ..." >&2
  python3 - "$UTF8_TEXT" <<'PY'
import os, random, sys
rng = random.Random(29)
def word(alphabet, low, high):
    return "".join(rng.choice(alphabet) for _ in range(rng.randint(low, high)))
greek = "αβγδεζηθικλμνξοπρστυφχψωΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩάέήίόύώ"
cyrillic = "абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЭЮЯ"
cjk = [chr(c) for c in range(0x4E00, 0x4E00 + 3000)] + [chr(c) for c in range(0x3041, 0x3097)]
lower = "abcdefghijklmnopqrstuvwxyz"
ascii_words = ["the", "value", "count", "node", "error", "data", "state", "read", "write", "index",
               "buffer_size", "next_item", "return", "http", "user_id", "Alpha", "Beta", "struct", "*next;"]
def identifier():
    name = word(lower, 2, 8) + "_" + word(lower, 2, 8)
    if rng.random() < 0.1: name += str(rng.randrange(1000))
    if rng.random() < 0.1: name += "_" + word(lower + "0123456789", 4, 22)
    return name
def token():
    r = rng.random()
    if r < 0.25: return word(greek, 2, 10)
    if r < 0.50: return word(cyrillic, 2, 10)
    if r < 0.68: return word(cjk, 1, 6)
    if r < 0.84: return rng.choice(ascii_words)
    if r < 0.88: return identifier()
    if r < 0.885: return word("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 4, 14)
    if r < 0.95: return str(rng.randrange(100000))
    return rng.choice([",", ".", ":", ";", "-", "(", ")", "«", "»", "—", "、", "。"])
pool = []
for _ in range(200000):
    pool.append((" ".join(token() for _ in range(rng.randint(3, 14))) + "\n").encode())
limit = 1 << 30
out_path = sys.argv[1]
with open(out_path + ".part", "wb") as out:
    size = 0
    while True:
        chunk = b"".join(rng.choices(pool, k=20000))
        if size + len(chunk) > limit:
            chunk = chunk[:limit - size]
            out.write(chunk[:chunk.rfind(b"\n") + 1])
            break
        out.write(chunk)
        size += len(chunk)
os.rename(out_path + ".part", out_path)
PY
fi
