#!/usr/bin/python3
"""The program as a screen reader meets it: started on a display of its own with the desktop's
accessibility bus, its main window is walked through AT-SPI, and every control must be there with
its role and a name a person can understand.

Run inside a session bus of its own: dbus-run-session -- screen_reader_check.py KORVIMAG
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

pyatspi = None  # imported once the display is up: it looks for the accessibility bus there

EXPECTED = [  # (role, name) of the main window's controls, in no particular order
    ("text", "Korvelinのメールアドレス"),
    ("push button", "変換実行 (画像確認のみ)"),
    ("push button", "Korvelinに転送"),
    ("label", "変換する画像ファイル"),
    ("check box", "変換前に設定ダイアログを表示する"),
    ("radio button", "GIFファイルを転送"),
    ("radio button", "JPEGファイルを転送"),
    ("menu item", "ﾌｧｲﾙ(F)"),
    ("menu item", "ｱｶｳﾝﾄ設定(A)"),
    ("menu item", "ﾊﾞｰｼﾞｮﾝ情報(V)"),
]
FOCUSABLE = {"text", "push button", "check box", "radio button"}
APPEARED_NEVER = "the program never appeared on the accessibility bus"


def start_display():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    # Xvfb writes its number and the line's end apart: the pipe stays open until both are read,
    # for a server whose second write fails gives up and takes the display with it.
    said = b""
    while not said.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            break
        said += chunk
    os.close(read)
    return xvfb, ":" + said.decode().strip()


def find_application(name, timeout=30):
    end = time.time() + timeout
    while time.time() < end:
        try:
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.name == name and app.childCount > 0:
                    return app
        except Exception:  # the registry may still be starting
            pass
        time.sleep(0.3)
    return None


def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)


def main(program):
    xvfb, display = start_display()
    env = dict(os.environ, DISPLAY=display, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LC_ALL="C.UTF-8",
               QT_QPA_PLATFORM="xcb")
    # The bus launcher starts a bus and a registry of its own: all in a group, ended together, and
    # none holding on to the output the test runner waits on.
    bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    # The program looks for the accessibility bus as it starts: it must be there by then.
    for _ in range(100):
        asked = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                "org.a11y.Bus.GetAddress"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if asked.returncode == 0:
            break
        time.sleep(0.1)
    # The registry, which a program announces itself to as it starts, is started on demand: asked
    # for here first, so that it is there when the program looks for it. A program that finds no
    # registry in time never shows up on the bus.
    global pyatspi
    os.environ["DISPLAY"] = display
    import pyatspi as atspi
    pyatspi = atspi
    for _ in range(100):
        try:
            pyatspi.Registry.getDesktop(0).childCount
            break
        except Exception:
            time.sleep(0.1)
    folder = tempfile.mkdtemp()
    copy = os.path.join(folder, "korvimag")  # a copy of its own keeps its files in its own folder
    shutil.copy(program, copy)
    running = subprocess.Popen([copy], env=env, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    failures = []
    try:
        app = find_application("korvimag")
        if app is None:
            failures.append(APPEARED_NEVER)
            return failures
        found = [(n.getRoleName(), n.name) for n in walk(app)]
        for role, name in EXPECTED:
            if (role, name) not in found:
                failures.append(f"no {role} named {name!r}; found {found}")
        for node in walk(app):
            role = node.getRoleName()
            if role in FOCUSABLE and node.getState().contains(pyatspi.STATE_SHOWING) and not node.name.strip():
                failures.append(f"a {role} without a name")
        # The address box is read by its caption, and its caption knows it labels it.
        box = next(n for n in walk(app) if n.getRoleName() == "text")
        labels = [r.getTarget(0).name for r in box.getRelationSet()
                  if r.getRelationType() == pyatspi.RELATION_LABELLED_BY]
        if "Korvelinのメールアドレス" not in labels:
            failures.append(f"the address box is not labelled by its caption: {labels}")
    finally:
        running.kill()
        running.wait()
        os.killpg(bus.pid, signal.SIGKILL)
        bus.wait()
        xvfb.terminate()  # so that it takes its lock and socket away with it
        xvfb.wait()
        shutil.rmtree(folder, ignore_errors=True)
    return failures


NEVER_APPEARED = 3

if __name__ == "__main__":
    if os.environ.get("KORV_ONE_ATTEMPT"):
        problems = main(sys.argv[1])
        for problem in problems:
            print("FAIL:", problem)
        print("PASS" if not problems else f"{len(problems)} problem(s)")
        sys.stdout.flush()
        # The accessibility library's threads must not keep the process alive.
        os._exit(0 if not problems else NEVER_APPEARED if problems == [APPEARED_NEVER] else 1)
    # The desktop's accessibility services start on demand and, on a busy machine, now and then
    # lose the first program that looks for them: that case alone is tried again, in a fresh
    # process with a fresh display.
    for attempt in range(3):
        status = subprocess.run([sys.executable, __file__, sys.argv[1]], env=dict(os.environ, KORV_ONE_ATTEMPT="1")).returncode
        if status != NEVER_APPEARED:
            break
    sys.exit(status)
