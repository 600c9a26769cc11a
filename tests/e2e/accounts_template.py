'''dbusmock template: the part of AccountsService that the account-picture sync uses.

org.freedesktop.Accounts on the system bus finds one user by name (parameter
"user", default "velmo") at /org/freedesktop/Accounts/User1000 and refuses every
other name as AccountsService does. The user object takes SetIconFile and SetEmail
and keeps the values as IconFile and Email; every call is recorded by dbusmock.
Parameters: "refuse_icon" makes SetIconFile answer with an error, "hang_lookup"
makes FindUserByName never answer (a service that has stopped responding).'''

import dbus

BUS_NAME = 'org.freedesktop.Accounts'
MAIN_OBJ = '/org/freedesktop/Accounts'
MAIN_IFACE = 'org.freedesktop.Accounts'
SYSTEM_BUS = True

USER_IFACE = 'org.freedesktop.Accounts.User'
USER_PATH = '/org/freedesktop/Accounts/User1000'


def load(mock, parameters):
    user = parameters.get('user', 'velmo')
    lookup = (
        f'if args[0] != {user!r}:\n'
        '    raise dbus.exceptions.DBusException(\n'
        '        "Could not get user", name="org.freedesktop.Accounts.Error.Failed")\n'
        f'ret = dbus.ObjectPath({USER_PATH!r})\n')
    if parameters.get('hang_lookup'):
        lookup = 'import time\ntime.sleep(60)\n' + lookup
    mock.AddMethod(MAIN_IFACE, 'FindUserByName', 's', 'o', lookup)

    set_icon = f'self.Set({USER_IFACE!r}, "IconFile", args[0])'
    if parameters.get('refuse_icon'):
        set_icon = ('raise dbus.exceptions.DBusException(\n'
                    '    "Not authorized", name="org.freedesktop.Accounts.Error.PermissionDenied")')
    mock.AddObject(USER_PATH, USER_IFACE, {
        'UserName': user,
        'Uid': dbus.UInt64(1000),
        'IconFile': '',
        'Email': '',
    }, [
        ('SetIconFile', 's', '', set_icon),
        ('SetEmail', 's', '', f'self.Set({USER_IFACE!r}, "Email", args[0])'),
    ])
