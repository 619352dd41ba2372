#!/usr/bin/env python3
"""Makes FOLDERS batch folders under ROOT that hold ROWS table rows in all, as `zorvane --batch`
leaves them: each folder two keywords, each keyword its KEYWORD.txt, its KEYWORD.csv and its row
of summary.tsv. The rows look like the marketplace's: Chinese nicks and shop names, 13-digit
seller ids, 40 a page.

    make_batch_folders.py ROOT FOLDERS ROWS
"""
import os
import sys

SUMMARY_HEADER = ("keyword\tstatus\tpages\tpages_walked\tids\tdistinct_ids\tfile\tmessage\t"
                  "started\tfinished\n")
FOUND = "2026-12-12T21:30:05Z"


def main():
    root, folders, rows = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    keywords_a_folder = 2
    per_keyword = rows // (folders * keywords_a_folder)
    serial = 0
    for f in range(folders):
        folder = os.path.join(root, f"found-{f + 1}")
        os.makedirs(folder)
        summary = [SUMMARY_HEADER]
        for k in range(keywords_a_folder):
            keyword = f"连衣裙 女 {f * keywords_a_folder + k}"
            table = ["\ufeffkeyword,page,position,nick,seller_id,shop,found\r\n"]
            ids = []
            for i in range(per_keyword):
                serial += 1
                nick = f"时尚小店{serial}"
                ids.append(nick + "\n")
                table.append(f"{keyword},{i // 40 + 1},{i % 40 + 1},{nick},"
                             f"{2206823541723 + serial},时尚女装旗舰店{serial % 977},{FOUND}\r\n")
            with open(os.path.join(folder, keyword + ".csv"), "w", encoding="utf-8",
                      newline="") as out:
                out.write("".join(table))
            with open(os.path.join(folder, keyword + ".txt"), "w", encoding="utf-8") as out:
                out.write("".join(ids))
            pages = (per_keyword + 39) // 40
            summary.append(f"{keyword}\tok\t{pages}\t{pages}\t{per_keyword}\t{per_keyword}\t"
                           f"{keyword}.txt\t\t{FOUND}\t{FOUND}\n")
        with open(os.path.join(folder, "summary.tsv"), "w", encoding="utf-8") as out:
            out.write("".join(summary))


if __name__ == "__main__":
    main()
