#!/usr/bin/python3
# A notification area of the D-Bus StatusNotifierItem kind (as KDE Plasma, GNOME's tray extension
# and recent Xfce offer), on the private session bus of a test: the watcher that items register
# with, and a host whose hands the test moves over the bus (io.tarvenix.TestHost.Do):
#   "activate"         a left click (Activate)
#   "middle"           a middle click (SecondaryActivate)
#   "menu"             the labels of the icon's menu, joined by "|"
#   "click:LABEL"      a click on that menu item
# Prints "ready" once both names are held, and "registered SERVICE PATH" for each item.
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

WATCHER = 'org.kde.StatusNotifierWatcher'
ITEM = 'org.kde.StatusNotifierItem'
MENU = 'com.canonical.dbusmenu'

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()


class Watcher(dbus.service.Object):
    def __init__(self):
        super().__init__(bus, '/StatusNotifierWatcher')
        self.items = []

    @dbus.service.method(WATCHER, in_signature='s', sender_keyword='sender')
    def RegisterStatusNotifierItem(self, service, sender=None):
        path = '/StatusNotifierItem'
        if service.startswith('/'):
            service, path = sender, service
        self.items.append((service, path))
        self.StatusNotifierItemRegistered(service + path)
        print('registered', service, path, flush=True)

    @dbus.service.method(WATCHER, in_signature='s')
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature='s')
    def StatusNotifierItemRegistered(self, item):
        pass

    @dbus.service.signal(WATCHER, signature='s')
    def StatusNotifierItemUnregistered(self, item):
        pass

    @dbus.service.signal(WATCHER, signature='')
    def StatusNotifierHostRegistered(self):
        pass

    # Qt reads the properties through the introspected interface: they must be declared there.
    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, out_signature='s')
    def Introspect(self):
        return ('<node><interface name="%s">'
                '<method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>'
                '<method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>'
                '<signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>'
                '<signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>'
                '<signal name="StatusNotifierHostRegistered"/>'
                '<property name="RegisteredStatusNotifierItems" type="as" access="read"/>'
                '<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>'
                '<property name="ProtocolVersion" type="i" access="read"/>'
                '</interface>'
                '<interface name="org.freedesktop.DBus.Properties">'
                '<method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/>'
                '<arg type="v" direction="out"/></method>'
                '<method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>'
                '</interface></node>') % WATCHER

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature='ss', out_signature='v')
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature='s', out_signature='a{sv}')
    def GetAll(self, interface):
        return {'IsStatusNotifierHostRegistered': dbus.Boolean(True),
                'ProtocolVersion': dbus.Int32(0),
                'RegisteredStatusNotifierItems': dbus.Array([s + p for s, p in self.items], signature='s')}


def menu_entries(node):
    ident, props, children = node
    out = []
    for child in children:
        cid, cprops, _ = child
        if 'label' in cprops:
            out.append((int(cid), str(cprops['label'])))
        out += menu_entries(child)
    return out


class Host(dbus.service.Object):
    def __init__(self, watcher):
        super().__init__(bus, '/TestHost')
        self.watcher = watcher

    @dbus.service.method('io.tarvenix.TestHost', in_signature='s', out_signature='s')
    def Do(self, what):
        if not self.watcher.items:
            return 'no item'
        service, path = self.watcher.items[-1]
        item = bus.get_object(service, path)
        if what == 'activate':
            item.Activate(0, 0, dbus_interface=ITEM, ignore_reply=True)
            return 'ok'
        if what == 'middle':
            item.SecondaryActivate(0, 0, dbus_interface=ITEM, ignore_reply=True)
            return 'ok'
        menu_path = item.Get(ITEM, 'Menu', dbus_interface=dbus.PROPERTIES_IFACE)
        menu = bus.get_object(service, menu_path)
        _, layout = menu.GetLayout(0, -1, dbus.Array([], signature='s'), dbus_interface=MENU)
        entries = menu_entries(layout)
        if what == 'menu':
            return '|'.join(label for _, label in entries)
        if what.startswith('click:'):
            for ident, label in entries:
                if label.replace('_', '') == what[6:]:
                    menu.Event(dbus.Int32(ident), 'clicked', dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                               dbus_interface=MENU, ignore_reply=True)
                    return 'ok'
            return 'no such item'
        return 'unknown'


watcher = Watcher()
host = Host(watcher)
names = [dbus.service.BusName(WATCHER, bus), dbus.service.BusName('io.tarvenix.TestHost', bus)]
print('ready', flush=True)
GLib.timeout_add_seconds(int(sys.argv[1]) if len(sys.argv) > 1 else 120, lambda: sys.exit(0))
GLib.MainLoop().run()
