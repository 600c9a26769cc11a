"""A small Wayland client speaking the wire protocol itself (no bindings on Debian 12):
one shown window, the activation tokens a launcher asks the compositor for, and KWin's
fake input for real pointer clicks.

Only the requests and events used here are known; opcodes are each interface's
request or event index in its protocol description."""

import array
import os
import select
import socket
import struct
import time


def _string(text):
    data = text.encode() + b'\0'
    return struct.pack('<I', len(data)) + data + b'\0' * (-len(data) % 4)


def _fixed(value):
    return struct.pack('<i', int(round(value * 256)))


def _read_string(payload, offset):
    (length,) = struct.unpack_from('<I', payload, offset)
    text = payload[offset + 4:offset + 4 + length - 1].decode()
    return text, offset + 4 + length + (-length % 4)


class WaylandError(RuntimeError):
    pass


class WaylandClient:
    """Connects to the compositor's socket (an absolute path) and learns its globals."""

    BTN_LEFT = 0x110

    def __init__(self, socket_path, timeout=10.0):
        self.timeout = timeout
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(socket_path)
        self._next_id = 2
        self._events = {}     # object id -> handler(opcode, payload)
        self._buffer = b''
        self.globals = {}     # interface -> (name, version)
        self.registry = self._new(self._on_registry)
        self._send(1, 1, struct.pack('<I', self.registry))
        self.roundtrip()
        self.compositor = self._bind('wl_compositor', 4)
        self.shm = self._bind('wl_shm', 1)
        self.wm_base = self._bind('xdg_wm_base', 1, self._on_wm_base)
        self.seat = self._bind('wl_seat', 1)
        self.activation = self._bind('xdg_activation_v1', 1) if 'xdg_activation_v1' in self.globals else None
        self._fake_input = None
        self.roundtrip()

    # -- the wire ------------------------------------------------------------
    def _new(self, handler=None):
        object_id = self._next_id
        self._next_id += 1
        self._events[object_id] = handler
        return object_id

    def _send(self, object_id, opcode, payload=b'', fds=()):
        header = struct.pack('<II', object_id, ((8 + len(payload)) << 16) | opcode)
        ancillary = [(socket.SOL_SOCKET, socket.SCM_RIGHTS, array.array('i', fds))] if fds else []
        self.sock.sendmsg([header + payload], ancillary)

    def _bind(self, interface, version, handler=None):
        name, offered = self.globals[interface]
        object_id = self._new(handler)
        self._send(self.registry, 0, struct.pack('<I', name) + _string(interface)
                   + struct.pack('<II', min(version, offered), object_id))
        return object_id

    def dispatch(self, timeout=None):
        """Reads what the compositor has sent within timeout and handles every whole message."""
        ready, _, _ = select.select([self.sock], [], [], self.timeout if timeout is None else timeout)
        if ready:
            data, _, _, _ = self.sock.recvmsg(65536, socket.CMSG_SPACE(16 * 4))
            if not data:
                raise WaylandError('the compositor hung up')
            self._buffer += data
        while len(self._buffer) >= 8:
            object_id, size_opcode = struct.unpack_from('<II', self._buffer)
            size, opcode = size_opcode >> 16, size_opcode & 0xffff
            if len(self._buffer) < size:
                break
            payload, self._buffer = self._buffer[8:size], self._buffer[size:]
            if object_id == 1 and opcode == 0:
                failed, code = struct.unpack_from('<II', payload)
                raise WaylandError(f'protocol error {code} on object {failed}: {_read_string(payload, 8)[0]}')
            handler = self._events.get(object_id)
            if handler:
                handler(opcode, payload)

    def until(self, predicate, what):
        deadline = time.monotonic() + self.timeout
        while not predicate():
            if time.monotonic() > deadline:
                raise WaylandError(f'no answer from the compositor: {what}')
            self.dispatch(0.05)

    def roundtrip(self):
        done = []
        callback = self._new(lambda opcode, payload: done.append(True))
        self._send(1, 0, struct.pack('<I', callback))  # wl_display.sync
        self.until(lambda: done, 'wl_display.sync')

    def _on_registry(self, opcode, payload):
        if opcode == 0:  # global
            (name,) = struct.unpack_from('<I', payload)
            interface, offset = _read_string(payload, 4)
            (version,) = struct.unpack_from('<I', payload, offset)
            self.globals[interface] = (name, version)

    def _on_wm_base(self, opcode, payload):
        if opcode == 0:  # ping
            self._send(self.wm_base, 3, payload[:4])  # pong

    # -- a window ------------------------------------------------------------
    def show_window(self, title, app_id, width=240, height=120):
        """Maps an xdg toplevel filled with one colour; returns its wl_surface."""
        surface = self._new()
        self._send(self.compositor, 0, struct.pack('<I', surface))  # create_surface
        configured = []

        def on_xdg_surface(opcode, payload):
            if opcode == 0:  # configure
                self._send(xdg_surface, 4, payload[:4])  # ack_configure
                configured.append(True)

        xdg_surface = self._new(on_xdg_surface)
        self._send(self.wm_base, 2, struct.pack('<II', xdg_surface, surface))  # get_xdg_surface
        toplevel = self._new()
        self._send(xdg_surface, 1, struct.pack('<I', toplevel))  # get_toplevel
        self._send(toplevel, 2, _string(title))  # set_title
        self._send(toplevel, 3, _string(app_id))  # set_app_id
        self._send(surface, 6)  # commit, without a buffer: asks for the first configure
        self.until(lambda: configured, f'the first configure of {title!r}')

        stride = width * 4
        fd = os.memfd_create('velmo-test-window')
        os.write(fd, b'\x40\x80\x20\xff' * (width * height))
        pool = self._new()
        self._send(self.shm, 0, struct.pack('<I', pool) + struct.pack('<i', stride * height), fds=[fd])
        buffer = self._new()
        self._send(pool, 0, struct.pack('<Iiiiii', buffer, 0, width, height, stride, 1))  # xrgb8888
        os.close(fd)
        self._send(surface, 1, struct.pack('<Iii', buffer, 0, 0))  # attach
        self._send(surface, 2, struct.pack('<iiii', 0, 0, width, height))  # damage
        self._send(surface, 6)  # commit
        self.roundtrip()
        return surface

    # -- activation ----------------------------------------------------------
    def activation_token(self, surface, app_id=None):
        """Asks the compositor for a token on behalf of the window `surface`, as a
        launcher does before it starts a program (or a tray host before it forwards a click)."""
        if self.activation is None:
            raise WaylandError('the compositor offers no xdg_activation_v1')
        tokens = []

        def on_token(opcode, payload):
            if opcode == 0:  # done
                tokens.append(_read_string(payload, 0)[0])

        token = self._new(on_token)
        self._send(self.activation, 1, struct.pack('<I', token))  # get_activation_token
        self._send(token, 2, struct.pack('<I', surface))  # set_surface
        if app_id:
            self._send(token, 1, _string(app_id))  # set_app_id
        self._send(token, 3)  # commit
        self.until(lambda: tokens, 'an activation token')
        self._send(token, 4)  # destroy
        return tokens[0]

    # -- KWin's fake input ---------------------------------------------------
    def fake_input(self):
        """Binds KWin's input injection: the seat has a pointer from then on, for every client."""
        if self._fake_input is None:
            self._fake_input = self._bind('org_kde_kwin_fake_input', 4)
            self._send(self._fake_input, 0, _string('velmo tests') + _string('a pointer for the tests'))
            self.roundtrip()
        return self._fake_input

    def pointer_to(self, x, y):
        self._send(self.fake_input(), 9, _fixed(x) + _fixed(y))  # pointer_motion_absolute
        self.roundtrip()

    def pointer_button(self, pressed, button=BTN_LEFT):
        self._send(self.fake_input(), 2, struct.pack('<II', button, 1 if pressed else 0))  # button
        self.roundtrip()

    def close(self):
        self.sock.close()
