#!/usr/bin/env python3
"""The tables of `zorvane --merge` read back as their users read them: the CSV by Python's csv
module and by LibreOffice Calc (headless), the XLSX by LibreOffice Calc. Each must give exactly
the rows of the batch folders, formula-looking cells included: in the CSV as text with the "'"
that keeps a spreadsheet from running them, in the XLSX as the text itself.

    table_readback_test.py ZORVANE_BATCH
"""
import csv
import io
import os
import subprocess
import sys
import tempfile
import zipfile

# The columns of earlier versions' tables, which the folders below are written with, and those of
# the tables written now, with the item's fields.
HEADER_BEFORE = ["keyword", "page", "position", "nick", "seller_id", "shop", "found"]
ITEM_COLUMNS = ["item_id", "title", "price", "sales", "location", "item_url", "shop_url",
                "advertised"]
HEADER = HEADER_BEFORE + ITEM_COLUMNS
LIST_HEADER = ["nick", "seller_id", "shop", "shop_url", "location", "items", "keywords",
               "first_found", "best_position"]
SUMMARY_HEADER = ["keyword", "status", "pages", "pages_walked", "ids", "distinct_ids", "file",
                  "message", "started", "finished", "lost_pages"]
FOUND = "2026-12-12T21:30:05Z"

# Rows of a keyword whose folder has a KEYWORD.csv: every cell a spreadsheet might run, quote,
# split or trim.
TABLE_ROWS = [
    ["连衣裙 女", "1", "1", "=1+1", "2206823541723", "好店,第一", FOUND],
    ["连衣裙 女", "1", "2", "+86 138", "", 'say "hi"', FOUND],
    ["连衣裙 女", "2", "1", "-小店-", "", "line\nbreak", FOUND],
    ["连衣裙 女", "2", "2", "@me", "", '=HYPERLINK("http://x","y")', FOUND],
    ["连衣裙 女", "2", "3", "'quoted", "", "plain", FOUND],
]
# A keyword with its ids alone (KEYWORD.txt), in a file whose name begins with ".".
IDS_KEYWORD = ".hidden"
IDS = ["h1", "=cmd|' /C calc'!A0"]
# A keyword whose table has the item's fields: a price and sales that are plain numbers (number
# cells in the XLSX), and ones that are not, a link that runs script, a title that is a formula.
ITEM_KEYWORD = "裤"
ITEM_ROWS = [
    [ITEM_KEYWORD, "1", "1", "h1", "", "", FOUND, "52", "=2+2", "128.00", "1000", "浙江 杭州",
     "//item.taobao.com/item.htm?id=52", "javascript:alert(1)", "1"],
    [ITEM_KEYWORD, "1", "2", "tb2", "", "", FOUND, "53", "裤子 & <2>", "-1", "1000+人付款", "",
     "", "", "0"],
    [ITEM_KEYWORD, "1", "3", "tb3", "", "", FOUND, "", "", "约128", "12", "", "", "", ""],
]


def defused(cell):
    return "'" + cell if cell[:1] in ("=", "+", "-", "@", "\t", "\r", "'") else cell


def write_folder(folder):
    os.mkdir(folder)
    # The keyword's table as an RFC 4180 writer other than Zorvane's writes it.
    with open(os.path.join(folder, "连衣裙 女.csv"), "w", encoding="utf-8-sig", newline="") as f:
        writer = csv.writer(f, lineterminator="\r\n")
        writer.writerow(HEADER_BEFORE)  # as an earlier version wrote it
        for row in TABLE_ROWS:
            writer.writerow([defused(cell) for cell in row])
    with open(os.path.join(folder, "连衣裙 女.txt"), "w", encoding="utf-8") as f:
        f.write("".join(row[3] + "\n" for row in TABLE_ROWS))
    with open(os.path.join(folder, IDS_KEYWORD + ".txt"), "w", encoding="utf-8") as f:
        f.write("".join(nick + "\n" for nick in IDS))
    with open(os.path.join(folder, ITEM_KEYWORD + ".csv"), "w", encoding="utf-8-sig",
              newline="") as f:
        writer = csv.writer(f, lineterminator="\r\n")
        writer.writerow(HEADER)
        for row in ITEM_ROWS:
            writer.writerow([defused(cell) for cell in row])
    with open(os.path.join(folder, ITEM_KEYWORD + ".txt"), "w", encoding="utf-8") as f:
        f.write("".join(row[3] + "\n" for row in ITEM_ROWS))
    summary = [
        ["连衣裙 女", "pages-lost", "3", "3", "5", "5", "连衣裙 女.txt", "", FOUND, FOUND, "3"],
        [IDS_KEYWORD, "ok", "1", "1", "2", "2", IDS_KEYWORD + ".txt", "", FOUND, FOUND, ""],
        [ITEM_KEYWORD, "ok", "1", "1", "3", "3", ITEM_KEYWORD + ".txt", "", FOUND, FOUND, ""],
    ]
    with open(os.path.join(folder, "summary.tsv"), "w", encoding="utf-8") as f:
        for row in [SUMMARY_HEADER] + summary:
            f.write("\t".join(row) + "\n")
    return summary


def expected_rows(cell):
    """The table's rows (without the header), each text cell passed through `cell`."""
    blank = [""] * len(ITEM_COLUMNS)
    rows = [[cell(c) if i not in (1, 2) else c for i, c in enumerate(row)] + blank
            for row in TABLE_ROWS]
    rows += [[IDS_KEYWORD, "", "", cell(nick), "", "", ""] + blank for nick in IDS]
    rows += [[cell(c) if i not in (1, 2) else c for i, c in enumerate(row)] for row in ITEM_ROWS]
    return rows


def as_numbers(rows):
    """Rows as LibreOffice writes them as CSV once it holds a price as a number: 128.00 is 128."""
    return [[c if not (len(row) > 10 and row[0] == ITEM_KEYWORD and i == 9 and c == "128.00")
             else "128" for i, c in enumerate(row)] for row in rows]


# The list of sellers of the folder (h1 is found under .hidden and 裤), as the batch run makes
# it: most items first, then the best position, then the nick.
def expected_list():
    def best(page, position):
        return f"第{page}页第{position}位" if page else ""
    sellers = {}
    for row in [r + [""] * len(ITEM_COLUMNS) for r in TABLE_ROWS] + \
            [[IDS_KEYWORD, "0", "0", n, "", "", ""] + [""] * len(ITEM_COLUMNS) for n in IDS] + \
            ITEM_ROWS:
        nick = row[3]
        s = sellers.setdefault(nick, {"nick": nick, "seller_id": "", "shop": "", "shop_url": "",
                                      "location": "", "items": 0, "keywords": [],
                                      "first_found": "", "best": None})
        s["items"] += 1
        for key, value in (("seller_id", row[4]), ("shop", row[5]), ("shop_url", row[13]),
                           ("location", row[11])):
            if not s[key]:
                s[key] = value
        if row[0] not in s["keywords"]:
            s["keywords"].append(row[0])
        if row[6] and (not s["first_found"] or row[6] < s["first_found"]):
            s["first_found"] = row[6]
        place = (int(row[1]), int(row[2]))
        if place[0] > 0 and place[1] > 0 and (s["best"] is None or place < s["best"]):
            s["best"] = place
    order = sorted(sellers.values(),
                   key=lambda s: (-s["items"], s["best"] is None, s["best"] or (0, 0),
                                  s["nick"].encode()))
    return [[s["nick"], s["seller_id"], s["shop"], s["shop_url"], s["location"],
             str(s["items"]), "、".join(s["keywords"]), s["first_found"],
             best(*(s["best"] or (0, 0)))] for s in order]


def read_csv(path, encoding):
    with open(path, encoding=encoding, newline="") as f:
        return list(csv.reader(f))


failures = []
passes = []


def check(label, got, want):
    (passes if got == want else failures).append(label)
    if got != want:
        failures.append(label)
        print(f"FAIL {label}\n  got:  {got!r}\n  want: {want!r}")
    else:
        print(f"ok   {label}")


def main():
    batch = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="table_readback_test.") as work:
        summary = write_folder(os.path.join(work, "found"))
        for name in ("all.csv", "all.xlsx"):
            run = subprocess.run([batch, "--merge", os.path.join(work, "found"), "--out",
                                  os.path.join(work, name), "--quiet"], capture_output=True)
            if run.returncode != 0:
                print(f"FAIL merge into {name}: exit {run.returncode}: {run.stderr.decode()}")
                return 1

        csv_path = os.path.join(work, "all.csv")
        with open(csv_path, "rb") as f:
            raw = f.read()
        check("the CSV begins with a byte-order mark", raw[:3], b"\xef\xbb\xbf")
        check("the CSV's lines end with CRLF", raw.split(b"\n")[0][-1:], b"\r")
        check("Python's csv reads the CSV's rows, formulas as text",
              read_csv(csv_path, "utf-8-sig"), [HEADER] + expected_rows(defused))

        # LibreOffice in a home and profile of its own; the CSV read as UTF-8, as its
        # byte-order mark says. Every sheet of the XLSX becomes a CSV file (all-SHEET.csv).
        out = os.path.join(work, "lo")
        env = dict(os.environ, HOME=os.path.join(work, "home"))
        profile = "file://" + os.path.join(work, "profile")
        export = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"
        # Ids no sheet can hold as they are: bytes that are no UTF-8, a control character that
        # XML forbids, a cell past a sheet cell's 32,767 bytes.
        odd = os.path.join(work, "odd")
        os.mkdir(odd)
        with open(os.path.join(odd, "odd.txt"), "wb") as f:
            f.write(b"ok\xff\x01x\n" + b"y" * 40000 + b"\n")
        with open(os.path.join(odd, "summary.tsv"), "w", encoding="utf-8") as f:
            f.write("\t".join(SUMMARY_HEADER) + "\n")
            f.write("\t".join(["odd", "ok", "1", "1", "2", "2", "odd.txt", "", FOUND, FOUND,
                               ""]) + "\n")
        run = subprocess.run([batch, "--merge", odd, "--out", os.path.join(work, "odd.xlsx"),
                              "--quiet"], capture_output=True)
        if run.returncode != 0:
            print(f"FAIL merge into odd.xlsx: exit {run.returncode}: {run.stderr.decode()}")
            return 1
        for source, extra in ((csv_path, ["--infilter=CSV:44,34,76"]),
                              (os.path.join(work, "all.xlsx"), []),
                              (os.path.join(work, "odd.xlsx"), [])):
            run = subprocess.run(["soffice", f"-env:UserInstallation={profile}", "--headless",
                                  "--norestore"] + extra + ["--convert-to", export, "--outdir",
                                                            out, source],
                                 env=env, capture_output=True, timeout=300)
            if run.returncode != 0:
                print(f"FAIL soffice on {source}: {run.stdout!r} {run.stderr!r}")
                return 1
        check("LibreOffice reads the CSV's rows, formulas not run",
              read_csv(os.path.join(out, "all-all.csv"), "utf-8"),
              as_numbers([HEADER] + expected_rows(defused)))
        check("LibreOffice reads the XLSX's rows, each text as it is",
              read_csv(os.path.join(out, "all-sellers.csv"), "utf-8"),
              as_numbers([HEADER] + expected_rows(lambda c: c)))
        check("LibreOffice reads the XLSX's list of sellers on its sheet 卖家",
              read_csv(os.path.join(out, "all-卖家.csv"), "utf-8"),
              [LIST_HEADER] + expected_list())
        with zipfile.ZipFile(os.path.join(work, "all.xlsx")) as package:
            workbook = package.read("xl/workbook.xml").decode()
            names = [part.split('"')[0] for part in workbook.split('<sheet name="')[1:]]
            check("the XLSX's sheets: the rows, the list of sellers, the summary", names,
                  ["sellers", "卖家", "summary"])
            rows_xml = package.read("xl/worksheets/sheet1.xml").decode()
            check("a plain-number price and sales are number cells, any other a text cell",
                  [f'<c r="{cell}"' + ('>' if number else ' t="inlineStr">') in rows_xml
                   for cell, number in (("J9", True), ("K9", True), ("J10", False),
                                        ("K10", False), ("J11", False), ("K11", True))],
                  [True] * 6)
            check("no cell is a link or a formula",
                  ("hyperlink" in rows_xml, "<f>" in rows_xml), (False, False))
        # The folders' summaries are of the eleven-field form; the sheet has every column of
        # today's summary.tsv, unread_sellers 0 for them.
        check("LibreOffice reads the XLSX's summary sheet",
              read_csv(os.path.join(out, "all-summary.csv"), "utf-8"),
              [SUMMARY_HEADER + ["unread_sellers"]] + [row + ["0"] for row in summary])
        check("LibreOffice reads bad bytes as U+FFFD and a long id cut to a cell's size",
              read_csv(os.path.join(out, "odd-sellers.csv"), "utf-8"),
              [HEADER, ["odd", "", "", "ok\ufffd\ufffdx"] + [""] * 11,
               ["odd", "", "", "y" * 32767] + [""] * 11])

        # Past a sheet's 1,048,576 rows (the header and 1,048,575 ids) the table goes on, header
        # first, on "sellers 2"; read straight from the package, as LibreOffice is slow at this.
        many = os.path.join(work, "many")
        os.mkdir(many)
        count = 1048576
        with open(os.path.join(many, "m.txt"), "w", encoding="utf-8") as f:
            f.write("".join(f"n{i}\n" for i in range(count)))
        with open(os.path.join(many, "summary.tsv"), "w", encoding="utf-8") as f:
            f.write("\t".join(SUMMARY_HEADER) + "\n")
            f.write("\t".join(["m", "ok", "1", "1", str(count), str(count), "m.txt", "", FOUND,
                               FOUND, ""]) + "\n")
        many_xlsx = os.path.join(work, "many.xlsx")
        run = subprocess.run([batch, "--merge", many, "--out", many_xlsx, "--quiet"],
                             capture_output=True)
        check("a table past a sheet's rows is written", run.returncode, 0)
        with zipfile.ZipFile(many_xlsx) as package:
            workbook = package.read("xl/workbook.xml").decode()
            names = [part.split('"')[0] for part in workbook.split('<sheet name="')[1:]]
            # Each id is a seller of its own: the list goes on past a sheet's rows the same way.
            check("its sheets", names, ["sellers", "sellers 2", "卖家", "卖家 2", "summary"])
            second = package.read("xl/worksheets/sheet2.xml").decode()
            check("the second sheet holds the header and the last id alone",
                  (second.count("<row "), "<t>keyword</t>" in second,
                   f"<t>n{count - 1}</t>" in second, f"<t>n{count - 2}</t>" in second),
                  (2, True, True, False))

    print(f"{len(passes)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
