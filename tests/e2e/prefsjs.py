"""A reader of Thunderbird's prefs.js as strict as Thunderbird's own, and the checks its
account manager makes before it loads an account."""

import re

_TOKEN = re.compile(r'''
    (?P<space>\s+) | (?P<comment>//[^\n]*|\#[^\n]*|/\*.*?\*/)
  | (?P<string>"(?:[^"\\\x00-\x1f\x7f]|\\.)*") | (?P<number>-?\d+) | (?P<word>[A-Za-z_]+) | (?P<punct>[(),;])
''', re.VERBOSE | re.DOTALL)
_ESCAPES = {'"': '"', "'": "'", '\\': '\\', 'n': '\n', 'r': '\r', 't': '\t'}


def _unquote(token):
    out, body, i = [], token[1:-1], 0
    while i < len(body):
        c = body[i]
        if c != '\\':
            out.append(c)
            i += 1
            continue
        e = body[i + 1]
        if e in _ESCAPES:
            out.append(_ESCAPES[e])
            i += 2
        elif e == 'x':
            out.append(chr(int(body[i + 2:i + 4], 16)))
            i += 4
        elif e == 'u':
            out.append(chr(int(body[i + 2:i + 6], 16)))
            i += 6
        else:
            raise AssertionError(f'unknown escape \\{e} in {token}')
    return ''.join(out)


def parse_prefs(text):
    """Every user_pref(KEY, VALUE); of the file as a dict (the last one wins). Anything
    that is not white space, a comment or a well-formed preference fails the test."""
    # Thunderbird's reader stops at a NUL: everything after it would be lost.
    assert '\x00' not in text, f'prefs.js holds a NUL at {text.index(chr(0))}'
    tokens, pos = [], 0
    while pos < len(text):
        m = _TOKEN.match(text, pos)
        assert m, f'prefs.js does not parse at {text[pos:pos + 60]!r}'
        pos = m.end()
        if m.lastgroup not in ('space', 'comment'):
            tokens.append((m.lastgroup, m.group()))
    prefs = {}
    i = 0
    while i < len(tokens):
        shape = [kind if kind != 'punct' else value for kind, value in tokens[i:i + 7]]
        assert tokens[i] == ('word', 'user_pref') and shape[1:4] == ['(', 'string', ','] \
            and shape[5:7] == [')', ';'], f'not a preference: {tokens[i:i + 7]}'
        kind, value = tokens[i + 4]
        if kind == 'string':
            value = _unquote(value)
        elif kind == 'number':
            value = int(value)
        else:
            assert value in ('true', 'false'), f'bad value {value}'
            value = value == 'true'
        prefs[_unquote(tokens[i + 2][1])] = value
        i += 7
    return prefs


def assert_thunderbird_accepts(prefs):
    """What Thunderbird's account manager needs to load every listed account."""
    accounts = [a for a in prefs['mail.accountmanager.accounts'].split(',') if a]
    smtps = [s for s in prefs['mail.smtpservers'].split(',') if s]
    assert len(set(accounts)) == len(accounts) and len(set(smtps)) == len(smtps)
    assert prefs['mail.accountmanager.defaultaccount'] in accounts
    for account in accounts:
        server = prefs[f'mail.account.{account}.server']
        assert prefs[f'mail.server.{server}.type'] in ('none', 'imap')
        assert prefs[f'mail.server.{server}.hostname']
        if prefs[f'mail.server.{server}.type'] == 'none':
            continue
        for key, value in (('port', 993), ('socketType', 3), ('isSecure', True)):
            assert prefs[f'mail.server.{server}.{key}'] == value
        identity = prefs[f'mail.account.{account}.identities']
        assert prefs[f'mail.identity.{identity}.valid'] is True
        assert prefs[f'mail.identity.{identity}.useremail'] == prefs[f'mail.server.{server}.userName']
        smtp = prefs[f'mail.identity.{identity}.smtpServer']
        assert smtp in smtps
        assert prefs[f'mail.smtpserver.{smtp}.hostname'] == prefs[f'mail.server.{server}.hostname']
        assert prefs[f'mail.smtpserver.{smtp}.port'] == 465 and prefs[f'mail.smtpserver.{smtp}.try_ssl'] == 3
    # Every numbered key belongs to a listed account, identity or SMTP server.
    servers = {prefs[f'mail.account.{a}.server'] for a in accounts}
    identities = {prefs[f'mail.account.{a}.identities'] for a in accounts
                  if f'mail.account.{a}.identities' in prefs}
    for key in prefs:
        for family, known in (('account', accounts), ('server', servers), ('identity', identities),
                              ('smtpserver', smtps)):
            if key.startswith(f'mail.{family}.'):
                assert key.split('.')[2] in known, f'{key} belongs to nothing listed'
