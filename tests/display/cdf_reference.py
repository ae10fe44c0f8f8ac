# Reference of the colour direction finder written independently in plain Python (math, cmath):
# the per-bin processing of two channels into azimuth, elevation and level, and the colours.
#
#   cdf_reference.py bins <settings.csv> <bins.csv> <out.csv>
#     settings: key,value lines; bins: ar,ai,br,bi per line; out: azimuth,elevation,level
#   cdf_reference.py colours <settings.csv> <points.csv> <out.csv>
#     points: level,azimuth,elevation per line; out: red,green,blue
#     settings also hold palette lines "pal,index,r,g,b"
import cmath
import math
import sys


def read_settings(path):
    cfg, palette = {}, [(0, 0, 0)] * 256
    for line in open(path):
        parts = line.strip().split(',')
        if parts[0] == 'pal':
            palette[int(parts[1])] = (int(parts[2]), int(parts[3]), int(parts[4]))
        elif parts[0]:
            cfg[parts[0]] = float(parts[1])
    cfg['palette'] = palette
    return cfg


def trunc(x):
    return int(math.trunc(x))


def azimuth(phi, scale, cfg):
    a = trunc(phi * scale * 1800.0 / math.pi)
    a = ((a + 32768) % 65536) - 32768
    if int(cfg['rot']) == 0:
        a = -a
    a += 10 * int(cfg['offset'])
    a %= 3600
    if int(cfg['setup']) == 1 and a >= 1800:
        a -= 1800
    return a


def pattern(cfg):
    k = int(cfg['nulling'])
    k = k if 1 <= k <= 3 else 0
    two = int(cfg['setup']) == 1
    dirs = [cfg['null1'], cfg['null2'], cfg['null3']]
    d = [((x + 90) * math.pi / 90) if two else ((x + 180) * math.pi / 180) for x in dirs]
    p = [0.0] * 3600
    for i in range(1800 if two else 3600):
        th = i * (2 if two else 1) * math.pi / 1800
        g = 1.0
        for j in range(k):
            g *= (1 + math.cos(th - d[j])) / 2
        p[i] = g
        if two:
            p[i + 1800] = g
    m = max(p)
    return [x / m for x in p] if m > 0 else p


def process_bin(a, b, cfg, pat):
    two = int(cfg['setup']) == 1
    pa, pb = abs(a) ** 2, abs(b) ** 2
    if two:
        power = pa + pb
        c = min(1.0, abs((a * b.conjugate()).real) / math.sqrt(pa * pb)) if pa * pb > 0 else 0.0
        r = min(pa, pb) / max(pa, pb) if max(pa, pb) > 0 else 0.0
        q = r * (1 - c)
        a, b = a + 1j * b, a - 1j * b
    else:
        src = int(cfg['source'])
        power = 2 * pa if src == 0 else (2 * pb if src == 1 else pa + pb)
        if pa <= 0 or pb <= 0:
            q = 1.0
        else:
            rho = math.sqrt(pa / pb)
            q = math.acos(rho) * 2 / math.pi if rho <= 1 else -math.acos(1 / rho) * 2 / math.pi
    x = a * b.conjugate()
    scale = 0.5 if two else 1.0
    nulling = int(cfg['nulling'])
    if nulling == 1:
        diff = cfg['null1'] - cfg['offset']
        if two:
            diff *= 2
        ref = diff - 180 if int(cfg['rot']) == 1 else 180 - diff
        bn = b * cmath.rect(cfg['weight'], ref * math.pi / 180)
        p2 = abs(a + bn) ** 2 * cfg['powercorr']
        x *= p2 / power if power > 0 else p2
        power = p2
        az = azimuth(math.atan2(x.imag, x.real), scale, cfg)
    else:
        az = azimuth(math.atan2(x.imag, x.real), scale, cfg)
        if nulling >= 2:
            power *= pat[az]
    return az, trunc(q * 900), power


def colour(level, a, e, cfg):
    k = (cfg['contrast'] / 127) ** 4
    beta = (cfg['brightness'] - 127) / 127
    span = cfg['amax'] - cfg['amin']
    if span == 0:
        span = 1e-10
    gain = 127 * k / span
    offset = (-k * cfg['amin'] / span - (k - 1) / 2 + (k + 1) / 2 * beta) * 127
    if e > 900:
        e = 1800 - e
    if e < 0:
        e += 3600
    if e < 0:
        e = 0
    extra = cfg['extrasat']
    sigma = min(1.0, max(0.0, extra + (1 - extra) * math.sin(math.radians(e / 10))))
    if int(cfg['setup']) == 1:
        a *= 2
    v = min(127.0, max(0.0, level * gain + offset))
    if int(cfg['scheme']) != 0:
        idx = min(255, max(0, ((a + 3600 if a < 0 else a) % 3600) // 14))
        grey = (1 - sigma) * v
        return tuple(trunc(min(255.0, ch * sigma * v / 127 + grey)) for ch in cfg['palette'][idx])
    th = a + 225
    if th < 0:
        th += 3600
    th = max(th, 0)
    u = sigma * math.sin(math.radians(th / 10))
    w = sigma * math.sin(math.radians((th - 900) / 10))
    clamp = lambda z: min(sigma, max(-sigma, z))
    blue = trunc((clamp(2 * u) + 1) * v)
    green = trunc((clamp(-u - math.sqrt(3) * w) + 1) * v)
    red = trunc((clamp(math.sqrt(3) * w - u) + 1) * v)
    return red, green, blue


def main():
    mode, settings, data, out = sys.argv[1:5]
    cfg = read_settings(settings)
    rows = [[float(v) for v in line.split(',')] for line in open(data) if line.strip()]
    with open(out, 'w') as f:
        if mode == 'bins':
            pat = pattern(cfg)
            for ar, ai, br, bi in rows:
                az, el, lv = process_bin(complex(ar, ai), complex(br, bi), cfg, pat)
                f.write('%d,%d,%.17g\n' % (az, el, lv))
        else:
            for level, a, e in rows:
                f.write('%d,%d,%d\n' % colour(level, int(a), int(e), cfg))


main()
