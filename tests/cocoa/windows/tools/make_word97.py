#!/usr/bin/env python3
"""Writes a small Word 97 (.doc) document for the attributed-string tests.

Nothing in Debian short of an office suite writes Word 97 files, so the
tests make their own: an OLE2 compound file holding the WordDocument and
1Table streams with the least that readers need:

- WordDocument: the file information block (FIB), the text as UTF-16, and
  one 512-byte formatted-disk-page (FKP) of character runs (CHPX) and one
  of paragraphs (PAPX).
- 1Table: the style sheet ("Normal", "Default Paragraph Font" and the
  description's own styles), the font table, the piece table (one piece),
  the bin tables that point at the two FKPs, one section with default
  properties, and a zeroed document properties block.

Usage: make_word97.py OUTPUT DESCRIPTION (or @FILE holding it), where the
description is the JSON
  {"fonts": ["Times New Roman", ...],
   "styles": [{"name": "...", "character": true (a character style; else
               a paragraph style), and a run's properties}, ...] (optional),
   "paragraphs": [{"align": 0|1|2|3 (optional: left, centre, right, justified),
                   "style": index into styles (optional),
                   "runs": [{"text": "...", "bold": true, "italic": true,
                             "underline": true, "strike": true,
                             "color": 1-16 (Word's colour index),
                             "font": index into fonts, "size": half-points,
                             "style": index into styles (a character style)},
                            {"field": "instruction", "result": [runs]
                             (optional: a field that shows nothing)},
                            ...]}, ...],
   "footnotes": [paragraphs], "headers": [paragraphs] (optional: their
   stories' text after the main text, counted in the FIB; no notes'
   references nor header tables)}
Run text may hold tabs; a paragraph ends with its paragraph mark, which
takes the style of its last run. A field is its begin mark, instruction,
separator, result and end mark, the marks special characters (fSpec).
Every stream is padded to 4096 bytes so that the compound file needs no
mini stream.
"""
import json
import struct
import sys

SECTOR = 512
END_OF_CHAIN = 0xFFFFFFFE
FAT_SECTOR = 0xFFFFFFFD
FREE_SECTOR = 0xFFFFFFFF
NO_STREAM = 0xFFFFFFFF
MINI_CUTOFF = 4096

# Character and paragraph property modifiers (sprms): opcode, operand.
SPRM_C_BOLD = 0x0835  # toggle byte: 1 on
SPRM_C_ITALIC = 0x0836  # toggle byte
SPRM_C_UNDERLINE = 0x2A3E  # underline kind byte: 1 single
SPRM_C_STRIKE = 0x0837  # toggle byte
SPRM_C_COLOR = 0x2A42  # colour index byte
SPRM_C_FONT = 0x4A4F  # font index (ASCII characters), 2 bytes
SPRM_C_SIZE = 0x4A43  # size in half-points, 2 bytes
SPRM_C_SPECIAL = 0x0855  # toggle byte: a special character (field marks)
SPRM_C_STYLE = 0x4A30  # character style index, 2 bytes
SPRM_P_JUSTIFY = 0x2403  # alignment byte

TEXT_OFFSET = 1024  # where the text starts in WordDocument (past the FIB)
FIRST_OWN_STYLE = 15  # the style sheet's fixed slots come first


def sprm(opcode, operand):
    # The operand's size is in the opcode's top three bits (0, a toggle,
    # and 1: one byte; 2: two bytes); the ones used here are one or two.
    size = {0: 1, 1: 1, 2: 2}[opcode >> 13]
    return struct.pack("<H", opcode) + operand.to_bytes(size, "little")


def run_sprms(run):
    out = b""
    if "style" in run:  # first: the run's own properties apply over it
        out += sprm(SPRM_C_STYLE, FIRST_OWN_STYLE + run["style"])
    if run.get("special"):
        out += sprm(SPRM_C_SPECIAL, 1)
    if run.get("bold"):
        out += sprm(SPRM_C_BOLD, 1)
    if run.get("italic"):
        out += sprm(SPRM_C_ITALIC, 1)
    if run.get("underline"):
        out += sprm(SPRM_C_UNDERLINE, 1)
    if run.get("strike"):
        out += sprm(SPRM_C_STRIKE, 1)
    if "color" in run:
        out += sprm(SPRM_C_COLOR, run["color"])
    if "font" in run:
        out += sprm(SPRM_C_FONT, run["font"])
    if "size" in run:
        out += sprm(SPRM_C_SIZE, run["size"])
    return out


def fkp_page(items):
    """A page of an FKP with its items' boundaries (file offsets: each
    item's first, then the last one's end) at its start and their count in
    its last byte; the page, the count and where the per-item bytes go."""
    buf = bytearray(SECTOR)
    count = len(items)
    bounds = [fc for fc, _, _ in items] + [items[-1][1]]
    struct.pack_into("<%dI" % len(bounds), buf, 0, *bounds)
    buf[SECTOR - 1] = count
    return buf, count, 4 * (count + 1)


def chpx_fkp(runs):
    """A CHPX FKP: run boundaries then one byte a run giving the word
    offset of its properties in the page (0: none), the properties (a
    length byte and the sprms) packed from the page's end."""
    assert len(runs) <= 101
    buf, count, offsets_at = fkp_page(runs)
    free = SECTOR - 1
    for i, (_, _, grpprl) in enumerate(runs):
        if not grpprl:
            continue
        free -= 1 + len(grpprl)
        free &= ~1  # properties start on a word boundary
        buf[free] = len(grpprl)
        buf[free + 1:free + 1 + len(grpprl)] = grpprl
        buf[offsets_at + i] = free // 2
    assert free > offsets_at + count
    return bytes(buf)


def papx_fkp(paragraphs):
    """A PAPX FKP: paragraph boundaries, then 13 bytes a paragraph (the word
    offset of its properties and 12 bytes of zeroed height cache), the
    properties (style index and sprms; an odd length is given as a count
    of words, an even one behind a zero byte)."""
    buf, count, entries_at = fkp_page(paragraphs)
    free = SECTOR - 1
    for i, (_, _, (istd, grpprl)) in enumerate(paragraphs):
        body = struct.pack("<H", istd) + grpprl
        if len(body) % 2:
            papx = bytes([(len(body) + 1) // 2]) + body
        else:
            papx = bytes([0, len(body) // 2]) + body
        free -= len(papx)
        free &= ~1
        buf[free:free + len(papx)] = papx
        buf[entries_at + 13 * i] = free // 2
    assert free >= entries_at + 13 * count
    return bytes(buf)


def style(sti, kind, base, upxs, name):
    """A style (STD): its built-in identifier, kind (1 paragraph, 2
    character), base style, the next style (Normal), its name, then its
    property blocks (UPX), each behind its size and padded to a word."""
    std = struct.pack("<HHHHH", sti, (base << 4) | kind, (len(upxs) & 0xF), 0, 0)
    std += struct.pack("<H", len(name)) + name.encode("utf-16-le") + b"\0\0"
    for upx in upxs:
        if len(std) % 2:
            std += b"\0"
        std += struct.pack("<H", len(upx)) + upx
    if len(std) % 2:
        std += b"\0"
    return std


def stylesheet(own):
    """The style sheet as Word 97 lays it out: a header (STSHI) naming 15
    fixed slots, Normal in slot 0 and Default Paragraph Font in slot 10,
    neither with properties of its own; the other slots empty (size 0).
    libwv reads slot 10 as the base of character formatting, and reads
    before its arrays when a style sheet has fewer slots. The
    description's styles follow, user-defined (identifier 0xFFE), based on
    Normal (paragraph styles) or Default Paragraph Font (character)."""
    no_base = 0x0FFF
    slots = [b""] * FIRST_OWN_STYLE
    slots[0] = style(0, 1, no_base, [struct.pack("<H", 0), b""], "Normal")
    slots[10] = style(65, 2, no_base, [b""], "Default Paragraph Font")
    for i, own_style in enumerate(own):
        chpx = run_sprms({k: v for k, v in own_style.items() if k != "style"})
        if own_style.get("character"):
            slots.append(style(0xFFE, 2, 10, [chpx], own_style["name"]))
        else:
            papx = struct.pack("<H", FIRST_OWN_STYLE + i)
            slots.append(style(0xFFE, 1, 0, [papx, chpx], own_style["name"]))
    stshi = struct.pack("<HHHHHH3H", len(slots), 10, 1, 0x5B, 15, 0, 0, 0, 0)
    out = struct.pack("<H", len(stshi)) + stshi
    for std in slots:
        out += struct.pack("<H", len(std)) + std
    return out


def font_table(names):
    """The fonts as FFN records: a size byte, family and pitch byte,
    weight, character set, alternate-name index, PANOSE and signature
    (zeroed), the name in UTF-16 with its terminator."""
    out = struct.pack("<HH", len(names), 0)
    for name in names:
        ffn = struct.pack("<BhBB", 0x04 | 0x02, 400, 0, 0)  # TrueType, variable pitch
        ffn += bytes(10) + bytes(24)
        ffn += name.encode("utf-16-le") + b"\0\0"
        out += bytes([len(ffn)]) + ffn
    return out


def compound_file(streams):
    """An OLE2 compound file (version 3, 512-byte sectors) of the named
    streams, each at least 4096 bytes: the FAT in the first sectors (as
    many as the file needs, up to the 109 the header lists), the directory
    in the next, then the streams."""
    names = list(streams)
    stream_sectors = sum((len(streams[n]) + SECTOR - 1) // SECTOR for n in names)
    fat_sectors = 1
    while fat_sectors * (SECTOR // 4) < fat_sectors + 1 + stream_sectors:
        fat_sectors += 1
    assert fat_sectors <= 109
    directory_sector = fat_sectors
    next_sector = fat_sectors + 1
    starts = {}
    fat = [FAT_SECTOR] * fat_sectors + [END_OF_CHAIN]
    for name in names:
        data = streams[name]
        assert len(data) >= MINI_CUTOFF
        sectors = (len(data) + SECTOR - 1) // SECTOR
        starts[name] = next_sector
        fat += [next_sector + i + 1 for i in range(sectors - 1)] + [END_OF_CHAIN]
        next_sector += sectors
    fat += [FREE_SECTOR] * (fat_sectors * SECTOR // 4 - len(fat))

    def entry(name, kind, left, right, child, start, size):
        encoded = name.encode("utf-16-le") + b"\0\0" if name else b""
        return (encoded.ljust(64, b"\0") + struct.pack("<HBB", len(encoded), kind, 1) +
                struct.pack("<III", left, right, child) + bytes(16 + 4 + 16) +
                struct.pack("<IQ", start, size))

    # The root's children form a tree ordered by name length, then name:
    # here the root points at the last stream and each stream at the one
    # before it as its left sibling.
    ordered = sorted(names, key=lambda n: (len(n), n.upper()))
    directory = entry("Root Entry", 5, NO_STREAM, NO_STREAM, len(ordered), END_OF_CHAIN, 0)
    for i, name in enumerate(ordered):
        left = i if i > 0 else NO_STREAM
        directory += entry(name, 2, left, NO_STREAM, NO_STREAM, starts[name], len(streams[name]))
    assert len(directory) <= SECTOR
    while len(directory) < SECTOR:
        directory += entry("", 0, NO_STREAM, NO_STREAM, NO_STREAM, 0, 0)

    header = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + bytes(16)
    header += struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + bytes(6)
    header += struct.pack("<IIIIIIIII", 0, fat_sectors, directory_sector, 0, MINI_CUTOFF, END_OF_CHAIN, 0,
                          END_OF_CHAIN, 0)
    header += struct.pack("<%dI" % fat_sectors, *range(fat_sectors))
    header += struct.pack("<I", FREE_SECTOR) * (109 - fat_sectors)
    assert len(header) == SECTOR
    body = header + struct.pack("<%dI" % len(fat), *fat) + directory
    for name in names:
        data = streams[name]
        body += data + bytes(-len(data) % SECTOR)
    return body


def flat_runs(runs):
    """Runs with each field spelt out: its marks as special characters."""
    out = []
    for run in runs:
        if "field" not in run:
            out.append(run)
            continue
        out += [{"text": "\x13", "special": True}, {"text": run["field"]}]
        if "result" in run:
            out += [{"text": "\x14", "special": True}] + flat_runs(run["result"])
        out.append({"text": "\x15", "special": True})
    return out


def word_document(description):
    fonts = description["fonts"]
    # The main text, then the notes' and headers' stories; past them, when
    # there are any, one more paragraph mark ends the document.
    stories = [description["paragraphs"]] + [description.get(name, []) for name in ("footnotes", "headers")]
    if any(stories[1:]):
        stories.append([{"runs": []}])
    text = ""
    story_lengths = []
    runs, paras = [], []  # (first fc, end fc, sprms)
    for story in stories:
        story_start = len(text)
        for paragraph in story:
            start = TEXT_OFFSET + 2 * len(text)
            items = flat_runs(paragraph["runs"])
            if not items or items[-1].get("special"):
                items.append({"text": ""})  # the paragraph mark is no special character
            for i, run in enumerate(items):
                chars = run["text"] + ("\r" if i == len(items) - 1 else "")
                if not chars:
                    continue
                fc = TEXT_OFFSET + 2 * len(text)
                text += chars
                runs.append((fc, TEXT_OFFSET + 2 * len(text), run_sprms(run)))
            align = b"" if "align" not in paragraph else sprm(SPRM_P_JUSTIFY, paragraph["align"])
            istd = FIRST_OWN_STYLE + paragraph["style"] if "style" in paragraph else 0
            paras.append((start, TEXT_OFFSET + 2 * len(text), (istd, align)))
        story_lengths.append(len(text) - story_start)
    encoded = text.encode("utf-16-le")
    assert all(ord(c) < 0x10000 for c in text)
    text_end = TEXT_OFFSET + len(encoded)
    chpx_page = (text_end + SECTOR - 1) // SECTOR
    papx_page = chpx_page + 1

    word = bytearray(SECTOR * (papx_page + 1))
    word[TEXT_OFFSET:text_end] = encoded
    word[chpx_page * SECTOR:(chpx_page + 1) * SECTOR] = chpx_fkp(runs)
    word[papx_page * SECTOR:(papx_page + 1) * SECTOR] = papx_fkp(paras)

    # The table stream: each structure's offset and size go into the FIB.
    table = bytearray()
    places = {}

    def put(index, data):
        while len(table) % 2:
            table.append(0)
        places[index] = (len(table), len(data))
        table.extend(data)

    cp_count = len(text)
    put(1, stylesheet(description.get("styles", [])))  # fcStshf
    # One section over the whole text, default properties (no SEPX).
    put(6, struct.pack("<II", 0, cp_count) + struct.pack("<HIHI", 0, 0xFFFFFFFF, 0, 0))  # fcPlcfSed
    put(12, struct.pack("<III", TEXT_OFFSET, text_end, chpx_page))  # fcPlcfBteChpx
    put(13, struct.pack("<III", TEXT_OFFSET, text_end, papx_page))  # fcPlcfBtePapx
    put(15, font_table(fonts))  # fcSttbfFfn
    put(31, bytes(544))  # fcDop: every option off
    # The piece table: one piece, the whole text, uncompressed UTF-16.
    pieces = struct.pack("<II", 0, cp_count) + struct.pack("<HIH", 0, TEXT_OFFSET, 0)
    put(33, b"\x02" + struct.pack("<I", len(pieces)) + pieces)  # fcClx
    table.extend(bytes(max(0, MINI_CUTOFF - len(table))))

    fib = bytearray()
    # FibBase: identifier, version 193 (Word 97), English (US), flags:
    # the table stream is 1Table (bit 9) and the extended-character bit
    # (12) is set as every Word 97 file has it; the text's first and end
    # offsets (fcMin, fcMac) for readers of the older layout.
    fib += struct.pack("<HHHHHHHIBBHHII", 0xA5EC, 0x00C1, 0, 0x0409, 0, 0x1200, 0x00BF, 0, 0, 0, 0, 0,
                       TEXT_OFFSET, text_end)
    fib += struct.pack("<H", 14) + bytes(28)  # 14 shorts, none needed
    longs = [0] * 22
    longs[0] = len(word)  # cbMac
    longs[3], longs[4], longs[5] = story_lengths[:3]  # ccpText, ccpFtn, ccpHdd
    # Older readers take the bin tables' first pages and counts from here.
    longs[11], longs[12], longs[13] = chpx_page, chpx_page, 1
    longs[14], longs[15], longs[16] = papx_page, papx_page, 1
    fib += struct.pack("<H", 22) + struct.pack("<22I", *longs)
    pairs = [0] * (2 * 93)
    for index, (fc, lcb) in places.items():
        pairs[2 * index], pairs[2 * index + 1] = fc, lcb
    fib += struct.pack("<H", 93) + struct.pack("<186I", *pairs)
    fib += struct.pack("<H", 0)
    assert len(fib) <= TEXT_OFFSET
    word[0:len(fib)] = fib
    word.extend(bytes(max(0, MINI_CUTOFF - len(word))))
    return compound_file({"WordDocument": bytes(word), "1Table": bytes(table)})


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_word97.py OUTPUT DESCRIPTION|@FILE")
    description = sys.argv[2]
    if description.startswith("@"):  # too long for a command line
        with open(description[1:], encoding="utf-8") as source:
            description = source.read()
    document = word_document(json.loads(description))
    with open(sys.argv[1], "wb") as out:
        out.write(document)


if __name__ == "__main__":
    main()
