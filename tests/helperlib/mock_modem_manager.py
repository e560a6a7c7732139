#!/usr/bin/python3
"""A mock ModemManager on the system bus named by DBUS_SYSTEM_BUS_ADDRESS.

Usage: mock_modem_manager.py SCENARIO_JSON

    {"modems": [{"number": 3, "properties": {"Manufacturer": "...", ...}}],
     "sims": [{"number": 0, "Imsi": "..."}],
     "hang": false, "delay_ms": 0}

Every modem is an object /org/freedesktop/ModemManager1/Modem/<number> with
the interface org.freedesktop.ModemManager1.Modem; its property "Sim" is an
object path, text values are strings and whole numbers are 32-bit integers;
{"repeat": TEXT, "times": N} stands for TEXT repeated N times (a text too
long for a command line).
Every SIM is /org/freedesktop/ModemManager1/SIM/<number>. The manager object
answers GetManagedObjects with all of them. With "hang" the service takes its
name and never reads a message again; with "delay_ms" it answers each method
call that long after it arrived.

Prints "READY" once it owns the name and serves its objects.
"""

import json
import os
import sys
import time

import dbus
import dbus.lowlevel
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

import dbusmock.mockobject

SERVICE = 'org.freedesktop.ModemManager1'
MANAGER = '/org/freedesktop/ModemManager1'
MODEM_IFACE = 'org.freedesktop.ModemManager1.Modem'
SIM_IFACE = 'org.freedesktop.ModemManager1.Sim'


def value(name, v):
    if name == 'Sim':
        return dbus.ObjectPath(v)
    if isinstance(v, int):
        return dbus.Int32(v)
    if isinstance(v, dict):
        return dbus.String(v['repeat'] * v['times'])
    return dbus.String(v)


def main():
    scenario = json.loads(sys.argv[1])
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(os.environ['DBUS_SYSTEM_BUS_ADDRESS'])

    if scenario.get('hang'):
        if bus.request_name(SERVICE, dbus.bus.NAME_FLAG_DO_NOT_QUEUE) != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
            sys.exit('name taken')
        print('READY', flush=True)
        while True:
            time.sleep(3600)

    # A mock the test stopped a moment ago may still own the name until the
    # bus has seen it go: wait in the queue behind it.
    name = dbus.service.BusName(SERVICE, bus)
    manager = dbusmock.mockobject.DBusMockObject(name, MANAGER, SERVICE, {}, os.devnull, is_object_manager=True)
    for modem in scenario.get('modems', []):
        props = {k: value(k, v) for k, v in modem['properties'].items()}
        manager.AddObject(f'{MANAGER}/Modem/{modem["number"]}', MODEM_IFACE, props, [])
    for sim in scenario.get('sims', []):
        manager.AddObject(f'{MANAGER}/SIM/{sim["number"]}', SIM_IFACE, {'Imsi': dbus.String(sim['Imsi'])}, [])

    announced = []

    def announce(acquired=SERVICE):
        if acquired == SERVICE and not announced:
            announced.append(True)
            print('READY', flush=True)

    bus.add_signal_receiver(announce, signal_name='NameAcquired', dbus_interface='org.freedesktop.DBus',
                            path='/org/freedesktop/DBus')
    if bus.get_name_owner(SERVICE) == bus.get_unique_name():
        announce()

    delay = scenario.get('delay_ms', 0) / 1000.0
    if delay > 0:
        def slow(connection, message):
            if isinstance(message, dbus.lowlevel.MethodCallMessage):
                time.sleep(delay)
            return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED
        bus.add_message_filter(slow)
    GLib.MainLoop().run()


if __name__ == '__main__':
    main()
