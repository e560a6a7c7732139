#!/usr/bin/env python3
"""Writes IndicatorReference.inc: a fixed series of bars and the values every
indicator must compute over it.

The values are derived here independently of the C++ code, straight from the
indicator definitions: 32-bit wrap-around integers, division truncated toward
zero, single-precision ratios emulated by rounding every intermediate through
a 32-bit float, double-precision ratios as Python floats. Windows are summed
afresh for each bar rather than as running sums.

Run:  python3 tests/charts/indicator_reference.py > tests/charts/IndicatorReference.inc
"""
import struct

N_BARS = 40


def wrap(x):
    return ((x + 2**31) % 2**32) - 2**31


def tdiv(a, b):
    q = abs(a) // abs(b)
    return wrap(q if (a >= 0) == (b >= 0) else -q)


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def trunc(x):
    return int(x)  # toward zero


def ratio_single(num, den, scale=100.0):
    q = f32(f32(num) / f32(den))
    return trunc(f32(q * f32(scale)))


def ratio_double(num, den):
    return trunc(float(num) / float(den) * 100.0)


def make_bars():
    """A random-looking but fixed walk with the cases that matter: a flat
    first bar, unchanged closes, a gap up and a sharp fall."""
    seed = 12345
    bars = []
    close = 3000
    t = 3_900_000_000
    for i in range(N_BARS):
        seed = (seed * 1103515245 + 12345) % 2**31
        step = (seed >> 8) % 61 - 30
        if i == 0:
            o = h = l = c = close
        else:
            if i in (7, 8, 21):
                step = 0  # unchanged close
            if i == 15:
                step = 120  # gap up
            if i == 30:
                step = -150  # sharp fall
            o = close + ((seed >> 4) % 11 - 5)
            c = close + step
            h = max(o, c) + (seed >> 12) % 17
            l = min(o, c) - (seed >> 16) % 13
        vol = 100 + (seed >> 3) % 900
        oi = 50000 + i * 37
        bars.append(dict(time=t + i * 86400, open=o, high=h, low=l, close=c, oi=oi, vol=vol))
        close = c
    return bars


# ---- helpers, each written from its definition ----

def llv(src, n):
    return [min(src[(0 if n <= 0 else max(0, i - n + 1)) if n > 0 else i:i + 1]) for i in range(len(src))]


def hhv(src, n):
    return [max(src[(max(0, i - n + 1)) if n > 0 else i:i + 1]) for i in range(len(src))]


def sma(src, n, m):
    if n == 0:
        n = 1
    out = []
    for i, v in enumerate(src):
        out.append(v if i == 0 else tdiv(wrap(wrap(m * v) + wrap((n - m) * out[-1])), n))
    return out


def ma(src, n):
    if n == 0:
        n = 1
    return [0 if i < n - 1 else tdiv(wrap(sum(src[i - n + 1:i + 1])), n) for i in range(len(src))]


def ema(src, n):
    if n == -1:
        n = 1
    out = []
    for i, v in enumerate(src):
        out.append(v if i == 0 else tdiv(wrap(wrap(2 * v) + wrap((n - 1) * out[-1])), n + 1))
    return out


def ref(src, n):
    return [src[i] if i < n else src[i - n] for i in range(len(src))]


def window_sum(src, n):
    return [wrap(sum(src[0 if n == 0 else max(0, i - n + 1):i + 1])) for i in range(len(src))]


def flat_fix(lo, hi):
    return (lo, hi + 1) if lo == hi else (lo, hi)


def widen(series_list, hi, lo):
    for s in series_list:
        for v in s:
            hi = max(hi, v)
            lo = min(lo, v)
    return hi, lo


# ---- indicators ----

def kdj(b):
    H = [x['high'] for x in b]; L = [x['low'] for x in b]; C = [x['close'] for x in b]
    HH = hhv(H, 9); LL = llv(L, 9)
    rsv = [0 if HH[i] == LL[i] else ratio_single(C[i] - LL[i], HH[i] - LL[i]) for i in range(len(b))]
    K = sma(rsv, 3, 1); D = sma(K, 3, 1); J = [wrap(3 * K[i] - 2 * D[i]) for i in range(len(b))]
    hi, lo = widen([K, D, J], 0, 100000000)
    lo, hi = flat_fix(lo, hi)
    return [K, D, J], hi, lo


def macd(b):
    C = [x['close'] for x in b]
    F = ema(C, 12); S = ema(C, 26)
    diff = [F[i] - S[i] for i in range(len(b))]
    dea = ema(diff, 9)
    m = [2 * (diff[i] - dea[i]) for i in range(len(b))]
    hi, lo = widen([diff, dea, m], 0, 0)
    if hi < -lo:
        hi = -lo
    elif hi > -lo:
        lo = -hi
    elif hi == 0:
        hi, lo = 1, -1
    return [diff, dea, m], hi, lo


def prev_close(b):
    C = [x['close'] for x in b]
    return C, ref(C, 1)


def rsi(b):
    C, PC = prev_close(b)
    d = [C[i] - PC[i] for i in range(len(b))]
    up = [max(v, 0) for v in d]; ab = [abs(v) for v in d]
    out = []
    for p in (6, 12, 24):
        su = sma(up, p, 1); sa = sma(ab, p, 1)
        out.append([0 if sa[i] == 0 else ratio_single(su[i], sa[i]) for i in range(len(b))])
    hi, lo = widen(out, 0, 100000000)
    lo, hi = flat_fix(lo, hi)
    return out, hi, lo


def bias(b):
    C = [x['close'] for x in b]
    out = []
    for p in (6, 12, 24):
        m = ma(C, p)
        out.append([m[0]] + [0 if m[i] == 0 else ratio_single(C[i] - m[i], m[i]) for i in range(1, len(b))])
    hi, lo = widen(out, 0, 100000000)
    lo, hi = flat_fix(lo, hi)
    return out, hi, lo


def psy(b):
    C, PC = prev_close(b)
    n = 12
    rose = [C[i] > PC[i] for i in range(len(b))]
    out = []
    for i in range(len(b)):
        u = sum(1 for j in range(max(0, i - n + 1), i + 1) if rose[j])
        out.append(trunc(float(u) / n * 100.0))
    hi, lo = widen([out], -99999999, 99999999)
    lo, hi = flat_fix(lo, hi)
    return [out], hi, lo


def dmi(b):
    H = [x['high'] for x in b]; L = [x['low'] for x in b]
    C, PC = prev_close(b)
    PH = ref(H, 1); PL = ref(L, 1)
    TR = [max(H[i] - L[i], abs(H[i] - PC[i]), abs(L[i] - PC[i])) for i in range(len(b))]
    DMP = []; DMM = []
    for i in range(len(b)):
        hd = H[i] - PH[i]; ld = PL[i] - L[i]
        DMP.append(hd if hd > 0 and hd > ld else 0)
        DMM.append(ld if ld > 0 and ld > hd else 0)
    STR = window_sum(TR, 14); SP = window_sum(DMP, 14); SM = window_sum(DMM, 14)
    PDI = [0 if STR[i] == 0 else ratio_single(SP[i], STR[i]) for i in range(len(b))]
    MDI = [0 if STR[i] == 0 else ratio_single(SM[i], STR[i]) for i in range(len(b))]
    DX = [0 if PDI[i] + MDI[i] == 0 else abs(ratio_single(PDI[i] - MDI[i], PDI[i] + MDI[i])) for i in range(len(b))]
    ADX = ma(DX, 6); R = ref(ADX, 6)
    ADXR = [tdiv(ADX[i] + R[i], 2) for i in range(len(b))]
    hi, lo = widen([PDI, MDI, ADX, ADXR], -99999999, 99999999)
    lo, hi = flat_fix(lo, hi)
    return [PDI, MDI, ADX, ADXR], hi, lo


def wr(b):
    H = [x['high'] for x in b]; L = [x['low'] for x in b]; C = [x['close'] for x in b]
    HH = hhv(H, 14); LL = llv(L, 14)
    out = [0 if HH[i] == LL[i] else ratio_single(HH[i] - C[i], HH[i] - LL[i], -100.0) for i in range(len(b))]
    hi, lo = widen([out], -99999999, 99999999)
    lo, hi = flat_fix(lo, hi)
    return [out], hi, lo


def arbr(b):
    O = [x['open'] for x in b]; H = [x['high'] for x in b]; L = [x['low'] for x in b]
    C, PC = prev_close(b)
    SHO = window_sum([H[i] - O[i] for i in range(len(b))], 26)
    SOL = window_sum([O[i] - L[i] for i in range(len(b))], 26)
    AR = [0 if SOL[i] == 0 else ratio_double(SHO[i], SOL[i]) for i in range(len(b))]
    SU = window_sum([max(H[i] - PC[i], 0) for i in range(len(b))], 26)
    SD = window_sum([max(PC[i] - L[i], 0) for i in range(len(b))], 26)
    BR = [0 if SD[i] == 0 else ratio_double(SU[i], SD[i]) for i in range(len(b))]
    hi, lo = widen([AR, BR], -99999999, 99999999)
    lo, hi = flat_fix(lo, hi)
    return [AR, BR], hi, lo


def vr(b):
    C, PC = prev_close(b)
    V = [x['vol'] for x in b]
    SU = window_sum([V[i] if C[i] > PC[i] else 0 for i in range(len(b))], 26)
    SD = window_sum([0 if C[i] > PC[i] else V[i] for i in range(len(b))], 26)
    out = [0 if SD[i] == 0 else ratio_double(SU[i], SD[i]) for i in range(len(b))]
    hi, lo = widen([out], -99999999, 99999999)
    lo, hi = flat_fix(lo, hi)
    return [out], hi, lo


def cr(b):
    H = [x['high'] for x in b]; L = [x['low'] for x in b]; C = [x['close'] for x in b]
    MID = [tdiv(L[i] + H[i] + C[i], 3) for i in range(len(b))]
    PM = ref(MID, 1)
    SA = window_sum([max(H[i] - PM[i], 0) for i in range(len(b))], 26)
    SB = window_sum([max(PM[i] - L[i], 0) for i in range(len(b))], 26)
    CR = [0 if SB[i] == 0 else ratio_double(SA[i], SB[i]) for i in range(len(b))]
    mas = [ref(ma(CR, m), trunc(m * 0.4 + 1.0)) for m in (5, 10, 20)]
    hi, lo = widen([CR] + mas, -99999999, 99999999)
    lo, hi = flat_fix(lo, hi)
    return [CR] + mas, hi, lo


def obv(b):
    C, PC = prev_close(b)
    V = [x['vol'] for x in b]
    s = [V[i] if C[i] > PC[i] else (-V[i] if C[i] < PC[i] else 0) for i in range(len(b))]
    out = window_sum(s, 0)
    hi, lo = widen([out], -99999999, 99999999)
    lo, hi = flat_fix(lo, hi)
    return [out], hi, lo


def main():
    bars = make_bars()
    print('// Generated by indicator_reference.py; do not edit by hand.')
    print('// clang-format off')
    print('static const charts::KLineBar kRefBars[] = {')
    for x in bars:
        print('  {%du, %d, %d, %d, %d, %d, %d, 0, 0, {}},' % (x['time'], x['open'], x['high'], x['low'], x['close'],
                                                            x['oi'], x['vol']))
    print('};')
    print('struct RefIndicator { int type; int32_t maxValue; int32_t minValue; std::vector<std::vector<int32_t>> series; };')
    print('static const RefIndicator kRefIndicators[] = {')
    for t, fn in ((1, kdj), (2, macd), (3, rsi), (4, bias), (5, psy), (6, dmi), (7, wr), (8, arbr), (9, vr),
                  (10, cr), (11, obv)):
        series, hi, lo = fn(bars)
        print('  {%d, %d, %d, {' % (t, hi, lo))
        for s in series:
            print('    {' + ', '.join(str(v) for v in s) + '},')
        print('  }},')
    print('};')
    print('// clang-format on')


if __name__ == '__main__':
    main()
