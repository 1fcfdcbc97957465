#!/usr/bin/env python3
"""Makes, once, the code-page fixtures of the RTF tests with an office suite.

The tests read RTF in every code page a word processor writes; the suite is
their oracle, and CI has none: what it writes and reads is kept in
tests/cocoa/windows/fixtures (DocumentCodePagesTest.cpp reads it).

- lo-script-PAGE.rtf: the suite's RTF export of a text in the script of the
  code page (SCRIPTS below; the test holds the same texts).
- lo-code-page-bytes.txt: per code page, the suite's plain text of an RTF
  document that names the page by "\\ansicpgPAGE" and holds every byte
  0x80-0xFF as "\\'hh", a space apart (double-byte pages: each byte before
  0xA1, "\\'hh\\'a1"); and per double-byte page, of one lead byte before
  each ASCII byte its page takes as a trail ("PAGE trails"; the lead
  escaped, the trail as itself, RTF's signs escaped). A line is the key, a
  tab, and the text in UTF-8 (escapes for the line ends it holds: none).

Usage: make_code_page_fixtures.py FIXTURE_FOLDER (needs soffice: Debian's
libreoffice-writer-nogui).
"""
import os
import subprocess
import sys
import tempfile

SCRIPTS = [
    (874, "ภาษาไทย: สวัสดีครับ ๑๒๓ {x} \\"),
    (1250, "Zażółć gęślą jaźń; Příliš žluťoučký kůň úpěl ďábelské ódy {x} \\"),
    (1251, "Съешь же ещё этих мягких французских булок, да выпей чаю. Ёж, я {x} \\"),
    (1252, "Größe, œuvre, café, naïve – „Zitat“ … 5 € {x} \\"),
    (1253, "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία. Άλφα {x} \\"),
    (1254, "Pijamalı hasta yağız şoföre çabucak güvendi. İ ı Ğ {x} \\"),
    (1255, "דג סקרן שט בים מאוכזב ולפתע מצא חברה ₪ {x} \\"),
    (1256, "صف خلق خود كمثل الشمس إذ بزغت، يحظى الضجيع بها {x} \\"),
    (1257, "Įlinkdama fechtuotojo špaga sublykčiojusi pragręžė apvalų arbūzą; Ķ ļ ņ {x} \\"),
    (1258, "Tiê\u0301ng Viê\u0323t: Tră\u0300m năm trong co\u0303i ngươ\u0300i ta {x} \\"),
    (932, "いろはにほへと ちりぬるを、日本語テキスト。ソ表能 ｶﾀｶﾅ {x} \\"),
    (936, "我能吞下玻璃而不伤身体。简体中文，欧元€ {x} \\"),
    (949, "다람쥐 헌 쳇바퀴에 타고파. 한국어 텍스트 {x} \\"),
    (950, "我能吞下玻璃而不傷身體。繁體中文，功許蓋 {x} \\"),
]

SINGLE_BYTE_PAGES = [874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 28591, 28592, 28593, 28594,
                     28595, 28596, 28597, 28598, 28599, 28605, 10000, 437, 850, 866]
# Each double-byte page's lead bytes, one of them and the ASCII bytes it
# takes as trails.
DOUBLE_BYTE_PAGES = {
    932: (list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)), 0x95, list(range(0x40, 0x7F))),
    936: (list(range(0x81, 0xFF)), 0xB0, list(range(0x40, 0x7F))),
    949: (list(range(0x81, 0xFF)), 0xB0, list(range(0x41, 0x5B)) + list(range(0x61, 0x7B))),
    950: (list(range(0x81, 0xFF)), 0xA4, list(range(0x40, 0x7F))),
}


def every_byte(page):
    leads = DOUBLE_BYTE_PAGES[page][0] if page in DOUBLE_BYTE_PAGES else []
    units = ["\\'%02x" % b + ("\\'a1" if b in leads else "") for b in range(0x80, 0x100)]
    return "{\\rtf1\\ansi\\ansicpg%d %s\\par}" % (page, " ".join(units))


def trails(page):
    _, lead, ascii = DOUBLE_BYTE_PAGES[page]
    units = ["\\'%02x" % lead + (chr(t) if chr(t) not in "\\{}" else "\\'%02x" % t) for t in ascii]
    return "{\\rtf1\\ansi\\ansicpg%d %s\\par}" % (page, " ".join(units))


def soffice(folder, target, files):
    subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(folder, "profile"), "--headless",
                    "--convert-to", target, "--outdir", os.path.join(folder, "out")] + files,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env=dict(os.environ, HOME=folder))


def main():
    fixtures = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        texts = []
        for page, text in SCRIPTS:
            path = os.path.join(folder, "lo-script-%d.txt" % page)
            with open(path, "w", encoding="utf-8") as out:
                out.write(text + "\n")
            texts.append(path)
        # Plain text in, RTF out: the text as the suite writes it.
        subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(folder, "profile"), "--headless",
                        "--infilter=Text (encoded):UTF8", "--convert-to", "rtf", "--outdir",
                        os.path.join(folder, "out")] + texts,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=dict(os.environ, HOME=folder))
        for page, _ in SCRIPTS:
            with open(os.path.join(folder, "out", "lo-script-%d.rtf" % page), "rb") as source:
                with open(os.path.join(fixtures, "lo-script-%d.rtf" % page), "wb") as out:
                    out.write(source.read())
        documents = [("%d" % page, every_byte(page)) for page in SINGLE_BYTE_PAGES + list(DOUBLE_BYTE_PAGES)]
        documents += [("%d trails" % page, trails(page)) for page in DOUBLE_BYTE_PAGES]
        paths = []
        for key, rtf in documents:
            path = os.path.join(folder, "bytes-%s.rtf" % key.replace(" ", "-"))
            with open(path, "w", encoding="ascii") as out:
                out.write(rtf)
            paths.append(path)
        soffice(folder, "txt:Text (encoded):UTF8", paths)
        with open(os.path.join(fixtures, "lo-code-page-bytes.txt"), "w", encoding="utf-8") as out:
            for key, _ in documents:
                name = "bytes-%s.txt" % key.replace(" ", "-")
                with open(os.path.join(folder, "out", name), encoding="utf-8-sig") as read:
                    text = read.read().rstrip("\n")
                assert "\n" not in text and "\t" not in text, key
                out.write("%s\t%s\n" % (key, text))


if __name__ == "__main__":
    main()
