#!/usr/bin/env python3
"""The same search done the way a user might script it: urllib for the pages and str.rfind for
the ids, with the same one-second pause after each page. Prints the same figures as the
program's benchmark: pages, ids, CPU seconds per page, wall overhead per page beyond the pause,
and peak memory. With CA_FILE, over https (the simulator's TLS port), its certificate verified
against that CA alone, as the program does with ZORVANE_CA_FILE.

usage: search_by_script.py HOST:PORT KEYWORD [CA_FILE]
"""
import resource
import ssl
import sys
import time
import urllib.parse
import urllib.request

PAUSE = 1.0
QUERY = ("&commend=all&pid=mm_30517284_7745390_2068847"
         "&p4p_str=firstpage_pushleft%3D0%26lo1%3D0%26lo2%3D0%26nt%3D1&s=")


def fetch(server, keyword, offset, tls):
    url = "%s://%s/search?q=%s%s%d" % ("https" if tls else "http", server,
                                       urllib.parse.quote(keyword.encode("gbk")), QUERY, offset)
    with urllib.request.urlopen(url, context=tls) as answer:
        return answer.read().decode("gbk", errors="replace")


def ids_of(page):
    ids, marker = [], page.rfind("J_WangWang")
    for _ in range(40):
        close = page.rfind("</a>", 0, marker) if marker >= 0 else -1
        start = page.rfind(">", 0, close) if close >= 0 else -1
        ids.append(page[start + 1:close] if close >= 0 and start >= 0 else "")
        marker = page.rfind("J_WangWang", 0, close) if close >= 0 else -1
    return ids


def main():
    server, keyword = sys.argv[1], sys.argv[2]
    tls = ssl.create_default_context(cafile=sys.argv[3]) if len(sys.argv) > 3 else None
    wall0, cpu0 = time.monotonic(), time.process_time()
    first = fetch(server, keyword, 0, tls)
    count_at = first.find("共") + 1
    pages = int("".join(c for c in first[count_at:first.find("页", count_at)] if c.isdigit()) or 0)
    found = []
    for page in range(pages):
        found += ids_of(fetch(server, keyword, page * 40, tls))
        time.sleep(PAUSE)
    wall, cpu = time.monotonic() - wall0, time.process_time() - cpu0
    peak_kb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print("python script: pages=%d ids=%d cpu_ms_per_page=%.2f wall_overhead_ms_per_page=%.2f "
          "peak_mb=%.1f" % (pages, sum(1 for i in found if i), 1000 * cpu / max(pages, 1),
                            1000 * (wall - PAUSE * pages) / max(pages, 1), peak_kb / 1024))


if __name__ == "__main__":
    main()
