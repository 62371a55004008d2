# Reads a dBASE table with another program (dbfread, python3-dbf or GDAL) and prints what that
# program sees, one line per fact, for the C++ tests to compare; also writes a table with
# python3-dbf. Run with the Debian /usr/bin/python3.
#
#   peer_dbf.py read READER TABLE [ENCODING]     READER: dbfread | dbf | gdal
#   peer_dbf.py write-dbf TABLE FIELDS CSV [TYPE] python3-dbf, code page cp1251; TYPE db3
#                                                (dBASE III, the default) or vfp
#   peer_dbf.py change-dbf TABLE JSON            python3-dbf edits an existing table: JSON is
#       {"edit": [[RECORD, {"field": "text"}]], "append": [{"field": "text"}]}, records
#       numbered from 0 in file order, text fields only
#
# Output of read (UTF-8):
#   encoding NAME                the code page the reader chose
#   date YYYY-MM-DD              last update from the header (dbfread only)
#   field NAME TYPE WIDTH DECIMALS
#   live NAME=value<TAB>...      records in file order; `deleted ...` for deleted ones
# Values: text without trailing blanks, numbers in their shortest decimal form with a point,
# dates as YYYY-MM-DD, date and time as YYYY-MM-DD HH:MM:SS[.mmm], binary data as \x and its
# bytes in hexadecimal, blank numbers and dates as nothing. python3-dbf only knows field
# names in lower case, so names are printed upper case for every reader.
import csv
import datetime
import decimal
import io
import subprocess
import sys


def number_text(v):
    d = decimal.Decimal(str(v))
    if d == 0:
        return "0"
    t = format(d.normalize(), "f")
    return t


def value_text(v):
    if v is None:
        return ""
    if isinstance(v, bool):
        return "T" if v else "F"
    if isinstance(v, (int, float, decimal.Decimal)):
        return number_text(v)
    if isinstance(v, datetime.datetime):
        text = v.strftime("%Y-%m-%d %H:%M:%S")
        return text + ".%03d" % (v.microsecond // 1000) if v.microsecond else text
    if isinstance(v, datetime.date):
        return v.strftime("%Y-%m-%d")
    if isinstance(v, bytes):
        return "\\x" + v.hex() if v else ""
    return str(v).rstrip(" ").replace("\t", "\\t").replace("\n", "\\n")


def record_line(kind, pairs):
    print(kind + " " + "\t".join(n.upper() + "=" + value_text(v) for n, v in pairs))


def read_dbfread(path, encoding):
    import dbfread
    kwargs = {"load": True}
    if encoding:
        kwargs["encoding"] = encoding
    t = dbfread.DBF(path, **kwargs)
    print("encoding " + t.encoding)
    if t.date:
        print("date " + t.date.strftime("%Y-%m-%d"))
    for f in t.fields:
        print("field %s %s %d %d" % (f.name.upper(), f.type, f.length, f.decimal_count))
    # dbfread keeps live and deleted records in two lists; their order within each is the file's.
    for r in t.records:
        record_line("live", r.items())
    for r in t.deleted:
        record_line("deleted", r.items())


def read_dbf(path, encoding):
    import dbf
    t = dbf.Table(path, codepage=encoding) if encoding else dbf.Table(path)
    t.open(dbf.READ_ONLY)
    try:
        print("encoding " + t.codepage.name)
        names = t.field_names
        for n in names:
            info = t.field_info(n)
            print("field %s %s %d %d" % (n.upper(), chr(info[0]), info[1], info[2]))
        for r in t:
            record_line("deleted" if dbf.is_deleted(r) else "live", zip(names, list(r)))
    finally:
        t.close()


GDAL_TYPES = {"String": "C", "Real": "N", "Integer": "N", "Integer64": "N", "Date": "D",
              "Integer(Boolean)": "L"}


def read_gdal(path, encoding):
    open_opts = ["-oo", "ENCODING=" + encoding] if encoding else []
    info = subprocess.run(["ogrinfo", "-ro", "-so", "-al", "-mdd", "all"] + open_opts + [path],
                          check=True, capture_output=True, text=True).stdout
    fields = []
    in_fields = False
    for line in info.splitlines():
        if line.startswith("SOURCE_ENCODING=") or line.strip().startswith("SOURCE_ENCODING="):
            print("encoding " + line.split("=", 1)[1].strip())
        if line.startswith("Layer SRS WKT"):
            in_fields = True
            continue
        if in_fields and ": " in line and "(" in line:
            name, rest = line.split(": ", 1)
            gtype, size = rest.rsplit(" (", 1)
            width, decimals = size.rstrip(")").split(".")
            letter = GDAL_TYPES.get(gtype.strip(), "?" + gtype.strip())
            if letter == "D":
                width = "8"
            fields.append((name.strip(), letter))
            print("field %s %s %s %s" % (name.strip().upper(), letter, width, decimals))
    out = subprocess.run(["ogr2ogr", "-f", "CSV", "/vsistdout/"] + open_opts + [path],
                         check=True, capture_output=True).stdout.decode("utf-8")
    rows = list(csv.reader(io.StringIO(out)))
    header, body = rows[0], rows[1:]
    types = dict(fields)
    # GDAL skips deleted records when it reads features, so every row it gives is live.
    for row in body:
        pairs = []
        for name, cell in zip(header, row):
            t = types.get(name, "C")
            if cell == "":
                pairs.append((name, None))
            elif t == "N":
                pairs.append((name, decimal.Decimal(cell)))
            elif t == "D":
                pairs.append((name, datetime.datetime.strptime(cell, "%Y/%m/%d").date()))
            else:
                pairs.append((name, cell))
        record_line("live", pairs)


def write_dbf(path, fields, csv_path, dbf_type="db3"):
    """Writes TABLE with python3-dbf from a UTF-8 CSV whose first column is 'deleted'
    (1 marks the record deleted) followed by the fields in order; empty cells are blank."""
    import dbf
    t = dbf.Table(path, fields, codepage="cp1251", dbf_type=dbf_type)
    t.open(dbf.READ_WRITE)
    try:
        types = [t.field_info(n)[0] for n in t.field_names]
        with open(csv_path, encoding="utf-8", newline="") as f:
            for row in csv.reader(f):
                values = []
                for letter, cell in zip(types, row[1:]):
                    letter = chr(letter)
                    if cell == "":
                        values.append(None if letter in "ND" else "")
                    elif letter == "N":
                        values.append(decimal.Decimal(cell) if "." in cell else int(cell))
                    elif letter == "D":
                        values.append(datetime.date.fromisoformat(cell))
                    else:
                        values.append(cell)
                t.append(tuple(values))
                if row[0] == "1":
                    dbf.delete(t[-1])
    finally:
        t.close()


def change_dbf(path, changes_json):
    """Edits and appends as another program would while our program holds the table."""
    import json
    import dbf
    changes = json.loads(changes_json)
    t = dbf.Table(path)
    t.open(dbf.READ_WRITE)
    try:
        for number, values in changes.get("edit", []):
            dbf.write(t[number], **{k.lower(): v for k, v in values.items()})
        for number, values in changes.get("numbers", []):
            dbf.write(t[number], **{k.lower(): float(v) for k, v in values.items()})
        for values in changes.get("append", []):
            t.append({k.lower(): v for k, v in values.items()})
        for number in changes.get("delete", []):
            dbf.delete(t[number])
        if changes.get("pack"):
            t.pack()
    finally:
        t.close()


def main(argv):
    if len(argv) >= 3 and argv[1] == "read":
        reader, path = argv[2], argv[3]
        encoding = argv[4] if len(argv) > 4 else None
        {"dbfread": read_dbfread, "dbf": read_dbf, "gdal": read_gdal}[reader](path, encoding)
        return 0
    if len(argv) == 4 and argv[1] == "change-dbf":
        change_dbf(argv[2], argv[3])
        return 0
    if len(argv) in (5, 6) and argv[1] == "write-dbf":
        write_dbf(argv[2], argv[3], argv[4], *argv[5:])
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
