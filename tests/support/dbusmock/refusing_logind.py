'''logind as a system whose policy refuses this user an inhibitor, for python-dbusmock
(--template PATH): the stock logind template with an Inhibit that is refused from the
mock's first moment, so that no caller can take a lock between the name appearing on
the bus and a refusal being added later.
'''

import dbus

# Every method, property and constant of the stock template; Inhibit is replaced below.
from dbusmock.templates.logind import *  # noqa: F401,F403 pylint: disable=wildcard-import,unused-wildcard-import
from dbusmock.templates.logind import MAIN_IFACE


@dbus.service.method(MAIN_IFACE, in_signature='ssss', out_signature='h')
def Inhibit(_, _what, _who, _why, _mode):
    raise dbus.exceptions.DBusException('Permission denied', name='org.freedesktop.DBus.Error.AccessDenied')
