#!/usr/bin/env python3
"""Makes FOLDERS batch folders under ROOT that hold ROWS table rows in all, as `zorvane --batch`
leaves them: each folder two keywords, each keyword its KEYWORD.txt, its KEYWORD.csv and its row
of summary.tsv. The rows look like the marketplace's: Chinese nicks and shop names, 13-digit
seller ids, 40 a page, each with its item's fields (a title of 30 characters, price, sales,
place, links). The rows name SELLERS sellers in turn (every row a seller of its own when it is
left out, the most a list of sellers can hold).

    make_batch_folders.py ROOT FOLDERS ROWS [SELLERS]
"""
import os
import sys

SUMMARY_HEADER = ("keyword\tstatus\tpages\tpages_walked\tids\tdistinct_ids\tfile\tmessage\t"
                  "started\tfinished\n")
FOUND = "2026-12-12T21:30:05Z"


def main():
    root, folders, rows = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    sellers = int(sys.argv[4]) if len(sys.argv) > 4 else rows
    keywords_a_folder = 2
    per_keyword = rows // (folders * keywords_a_folder)
    serial = 0
    for f in range(folders):
        folder = os.path.join(root, f"found-{f + 1}")
        os.makedirs(folder)
        summary = [SUMMARY_HEADER]
        for k in range(keywords_a_folder):
            keyword = f"连衣裙 女 {f * keywords_a_folder + k}"
            table = ["\ufeffkeyword,page,position,nick,seller_id,shop,found,item_id,title,price,"
                     "sales,location,item_url,shop_url,advertised\r\n"]
            ids = []
            seen = set()
            for i in range(per_keyword):
                serial += 1
                seller = serial % sellers
                nick = f"时尚小店{seller}"
                if nick not in seen:
                    seen.add(nick)
                    ids.append(nick + "\n")
                item = 520000000000 + serial
                table.append(f"{keyword},{i // 40 + 1},{i % 40 + 1},{nick},"
                             f"{2206823541723 + seller},时尚女装旗舰店{seller % 977},{FOUND},"
                             f"{item},2026新款夏季连衣裙女装小清新碎花长裙气质显瘦{serial % 97}号,"
                             f"{128 + serial % 500}.00,{serial % 5000}+人付款,浙江 杭州,"
                             f"//item.taobao.com/item.htm?id={item},"
                             f"//store.taobao.com/shop/view_shop.htm?user_number_id="
                             f"{2206823541723 + seller},\r\n")
            with open(os.path.join(folder, keyword + ".csv"), "w", encoding="utf-8",
                      newline="") as out:
                out.write("".join(table))
            with open(os.path.join(folder, keyword + ".txt"), "w", encoding="utf-8") as out:
                out.write("".join(ids))
            pages = (per_keyword + 39) // 40
            summary.append(f"{keyword}\tok\t{pages}\t{pages}\t{per_keyword}\t{len(ids)}\t"
                           f"{keyword}.txt\t\t{FOUND}\t{FOUND}\n")
        with open(os.path.join(folder, "summary.tsv"), "w", encoding="utf-8") as out:
            out.write("".join(summary))


if __name__ == "__main__":
    main()
