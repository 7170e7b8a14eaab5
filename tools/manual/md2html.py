#!/usr/bin/env python3
"""Turn the user manual (docs/manual.md) into one self-contained HTML page.

usage: md2html.py IN.md OUT.html [VERSION]

Handles the Markdown the manual uses, and fails on what it does not know
rather than print it wrong: ATX headings, paragraphs, "-" and "1." lists
(one level, with indented continuation lines), pipe tables, fenced code,
and inline `code`, **bold**, *italics* and [links](url), and pictures,
`![text](file.png)` alone on a line, embedded in the page as data so that it
stays one file (beside a DLL, in a mail). Level-2 and -3 headings get anchors
and a table of contents. Standard library only.
"""
import base64
import html
import os
import re
import sys


def slug(text, used):
    base = re.sub(r"[^a-z0-9]+", "-", text.lower()).strip("-") or "section"
    s, n = base, 2
    while s in used:
        s, n = f"{base}-{n}", n + 1
    used.add(s)
    return s


INLINE = re.compile(r"`([^`]+)`|\*\*(.+?)\*\*|\*([^*\s][^*]*?)\*|\[([^\]]+)\]\(([^)\s]+)\)")


def inline(text):
    out, pos = [], 0
    for m in INLINE.finditer(text):
        out.append(html.escape(text[pos:m.start()].replace("\\|", "|"), quote=False))
        code, bold, em, label, url = m.groups()
        if code is not None:
            out.append(f"<code>{html.escape(code.replace(chr(92) + '|', '|'), quote=False)}</code>")
        elif bold is not None:
            out.append(f"<strong>{inline(bold)}</strong>")
        elif em is not None:
            out.append(f"<em>{inline(em)}</em>")
        else:
            out.append(f'<a href="{html.escape(url)}">{inline(label)}</a>')
        pos = m.end()
    out.append(html.escape(text[pos:].replace("\\|", "|"), quote=False))
    return "".join(out)


def cells(line):
    line = line.strip()
    if not (line.startswith("|") and line.endswith("|")):
        raise ValueError(f"table row must start and end with '|': {line}")
    parts = re.split(r"(?<!\\)\|", line[1:-1])
    return [p.strip() for p in parts]


PICTURE = re.compile(r"!\[([^\]]+)\]\(([^)\s]+\.png)\)$")


def picture(alt, name, folder):
    with open(os.path.join(folder, name), "rb") as f:
        data = base64.b64encode(f.read()).decode("ascii")
    return f'<figure><img src="data:image/png;base64,{data}" alt="{html.escape(alt)}"></figure>'


def convert(lines, folder="."):
    body, toc, used = [], [], set()
    title = None
    i, n = 0, len(lines)
    while i < n:
        line = lines[i]
        if not line.strip():
            i += 1
            continue
        if line.startswith("```"):
            j = i + 1
            while j < n and not lines[j].startswith("```"):
                j += 1
            if j == n:
                raise ValueError(f"line {i + 1}: code block not closed")
            body.append("<pre><code>" + html.escape("\n".join(lines[i + 1:j]), quote=False) + "</code></pre>")
            i = j + 1
            continue
        m = re.match(r"(#{1,4}) (.+)$", line)
        if m:
            level, text = len(m.group(1)), m.group(2).strip()
            if level == 1:
                if title is not None:
                    raise ValueError(f"line {i + 1}: a second top-level heading")
                title = text
                body.append(f"<h1>{inline(text)}</h1>")
            else:
                anchor = slug(text, used)
                if level <= 3:
                    toc.append((level, anchor, text))
                body.append(f'<h{level} id="{anchor}">{inline(text)}</h{level}>')
            i += 1
            continue
        if line.startswith("|"):
            head = cells(line)
            if i + 1 >= n or not re.match(r"^\|(\s*:?-+:?\s*\|)+\s*$", lines[i + 1]):
                raise ValueError(f"line {i + 2}: table without a separator row")
            rows, j = [], i + 2
            while j < n and lines[j].startswith("|"):
                row = cells(lines[j])
                if len(row) != len(head):
                    raise ValueError(f"line {j + 1}: {len(row)} cells, the heading has {len(head)}")
                rows.append(row)
                j += 1
            t = ["<table>", "<thead><tr>" + "".join(f"<th>{inline(c)}</th>" for c in head) + "</tr></thead>", "<tbody>"]
            t += ["<tr>" + "".join(f"<td>{inline(c)}</td>" for c in r) + "</tr>" for r in rows]
            body.append("\n".join(t + ["</tbody>", "</table>"]))
            i = j
            continue
        m = re.match(r"(- |\d+\. )", line)
        if m:
            tag = "ul" if m.group(1) == "- " else "ol"
            items, j = [], i
            while j < n:
                m2 = re.match(r"(- |\d+\. )(.*)$", lines[j])
                if m2 and (m2.group(1) == "- ") == (tag == "ul"):
                    items.append(m2.group(2))
                elif lines[j].startswith("  ") and lines[j].strip() and items:
                    items[-1] += " " + lines[j].strip()
                else:
                    break
                j += 1
            body.append(f"<{tag}>" + "".join(f"<li>{inline(t)}</li>" for t in items) + f"</{tag}>")
            i = j
            continue
        m = PICTURE.match(line.strip())
        if m:
            body.append(picture(m.group(1), m.group(2), folder))
            i += 1
            continue
        if line.startswith((" ", "\t", ">", "<", "!")):
            raise ValueError(f"line {i + 1}: not a form this converter knows: {line!r}")
        para, j = [], i
        while j < n and lines[j].strip() and not re.match(r"(#{1,4} |```|\||- |\d+\. |!\[)", lines[j]):
            para.append(lines[j].strip())
            j += 1
        body.append(f"<p>{inline(' '.join(para))}</p>")
        i = j
    if title is None or not body[0].startswith("<h1>"):
        raise ValueError("the manual must open with its one top-level heading")
    return title, toc, body


STYLE = """body { font: 16px/1.5 sans-serif; max-width: 52em; margin: 2em auto; padding: 0 1em; color: #222; }
code, pre { font-family: monospace; background: #f3f3f3; }
pre { padding: 0.6em; overflow-x: auto; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border: 1px solid #bbb; padding: 0.25em 0.5em; text-align: left; vertical-align: top; }
nav li.sub { margin-left: 1.5em; }
.version { color: #666; }
figure { margin: 1em 0; }
img { max-width: 100%; height: auto; }"""


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    src, dst = sys.argv[1], sys.argv[2]
    version = sys.argv[3] if len(sys.argv) == 4 else ""
    with open(src, encoding="utf-8") as f:
        lines = f.read().splitlines()
    try:
        title, toc, body = convert(lines, os.path.dirname(os.path.abspath(src)))
    except (ValueError, OSError) as e:
        sys.exit(f"{src}: {e}")
    nav = "".join(f'<li{" class=sub" if lvl == 3 else ""}><a href="#{a}">{inline(t)}</a></li>' for lvl, a, t in toc)
    page = (f'<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n<title>{html.escape(title)}</title>\n'
            f"<style>\n{STYLE}\n</style>\n</head>\n<body>\n{body[0]}\n"
            + (f'<p class="version">Version {html.escape(version)}</p>\n' if version else "")
            + f"<nav><h2>Contents</h2><ul>{nav}</ul></nav>\n" + "\n".join(body[1:]) + "\n</body>\n</html>\n")
    tmp = dst + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(page)
    os.replace(tmp, dst)


if __name__ == "__main__":
    main()
