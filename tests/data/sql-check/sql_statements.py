#!/usr/bin/env python3
"""Scratch check: pulls the quoted SQL statements out of a text and prepares each one against the
catalogue or company database, reporting the ones that do not compile. Usage:
  sql_statements.py TEXTFILE CATALOGUE.fdb COMPANY.fdb"""
import re, subprocess, sys, os

text = open(sys.argv[1], encoding='utf-8').read()
cat_db, com_db = sys.argv[2], sys.argv[3]
starts = ('SELECT', 'INSERT', 'UPDATE', 'DELETE')
cont = ('FROM', 'WHERE', 'INNER', 'LEFT', 'ORDER', 'VALUES', 'AND', 'UNION', 'SET', 'D.', 'KISHU,',
        'ClientColor', 'UPDATE_LOCK', 'VER_MAJOR', 'DATALOCK', 'DATATYPE', 'NENDO', ':KISHU', ':NENDO',
        'VALUES(', ':ClientColor', ',ENTTEXT', 'INNER JOIN', '"')
stmts = []
for line in text.splitlines():
    for m in re.finditer(r'"((?:SELECT|INSERT|UPDATE|DELETE)[^"]*)"((?:(?:, | |, then |, and | then | and |)"[^"]*")*)', line):
        parts = [m.group(1)] + re.findall(r'"([^"]*)"', m.group(2))
        s = parts[0]
        for p in parts[1:]:
            if p.startswith(starts) and not s.rstrip().endswith('UNION'):
                break
            if p.endswith(',') or p[:1] in (' ', ':', ',') or p.startswith(('FROM', 'WHERE', 'INNER', 'LEFT', 'ORDER', 'VALUES', 'AND', 'UNION', 'SET', 'KISHU', 'ClientColor', 'UPDATE_LOCK', 'VER_', 'DATALOCK', 'DATATYPE', 'NENDO', ',ENTTEXT', 'D.', 'SELECT')):
                s += ' ' + p
            else:
                break
        stmts.append(s)
seen = []
for s in stmts:
    if s not in seen:
        seen.append(s)
catalogue_tables = ('OPERATOR', 'LOGONUSERLIST', 'SYSDEF', 'SYSREG', 'SYSTEMINI', 'STYLECOLOR', 'GENGO',
                    'DATALIST', 'DATAPLACEMAN', 'SERVERDATALIST', 'KENSAKUJYOKEN', 'LOGONUSERTEST',
                    'FILEOPERATION', 'DIRECTORYTEST', 'LONGTOSHORTFILENAME', 'SP_DATALIST_INSERT',
                    'USERGROUP')
env = dict(os.environ)
bad = 0
for s in seen:
    q = s.replace('%s', 'DATALIST').replace("'%s'", "'x'")
    q = re.sub(r'FROM\s*$', 'FROM DATALIST', q)
    q = q.replace('"FROM " + `TableName`', 'FROM DATALIST')
    if q.rstrip().endswith(('WHERE', 'AND', ',', 'SET', 'UNION')):
        continue
    q = re.sub(r':[A-Za-z_][A-Za-z_0-9]*', '?', q)
    words = set(re.findall(r'[A-Z_][A-Z_0-9$]*', q))
    db = cat_db if any(w.endswith(catalogue_tables) for w in words) else com_db
    if 'RDB$' in q:
        db = com_db
    sql = "SET PLANONLY ON;\n" + q + ";\n"
    r = subprocess.run(['isql-fb', '-q', '-ch', 'SJIS_0208', '-user', 'TOLVAN', db],
                       input=sql.encode('cp932', 'replace'), capture_output=True, env=env)
    out = (r.stdout + r.stderr).decode('cp932', 'replace')
    ok = 'Statement failed' not in out and 'error' not in out.lower()
    if not ok:
        bad += 1
        print('FAIL [%s] %s\n   %s' % (os.path.basename(db), q, out.strip().replace('\n', '\n   ')))
print('%d statements checked, %d failed' % (len(seen), bad))
