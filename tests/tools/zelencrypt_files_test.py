#!/usr/bin/env python3
"""Output files as cp and openssl treat them (Files.h and its POSIX files: FilesPosix.cpp,
SinkPosix.cpp, SignalsPosix.cpp): a replaced file keeps its mode and owner, links are
followed, FIFOs and devices are written in place, a read-only folder writes the target in
place, and no signal, fault or limit leaves a temporary file or a truncated target behind.
Modes, signals and limits: code, no table.

Usage: zelencrypt_files_test.py --tool PATH --families aes,des,... --aes-iv HEX --aes-key HEX
       [--vector-cases PATH] [unittest arguments, e.g. a test class name]
"""
import os
import shutil
import subprocess
import tempfile
import unittest

import tool_support
from tool_support import ARGS, IO, ToolCase, current_umask, has, pattern


# ---------------------------------------------------------------------------------------
@unittest.skipUnless(has("aes"), "the output cases write AES ciphertexts")
class Outputs(ToolCase):
    """Output files are treated as cp and openssl treat them."""
    KEY = "000102030405060708090a0b0c0d0e0f"

    def setUp(self):
        super().setUp()
        self.key = self.key_file(self.KEY)
        self.data = pattern(100)
        self.src = self.write("plain", self.data)
        self.ct = self.ok("aes", "encrypt", "--key-file", self.key, self.src).out

    def decrypt_to(self, target, **kw):
        return self.ok("aes", "decrypt", "--key-file", self.key, "-o", target, stdin=self.ct, **kw)

    def test_replacing_keeps_the_mode(self):
        for mode in (0o600, 0o640, 0o604, 0o400, 0o755):
            with self.subTest(mode=oct(mode)):
                target = self.write("target", b"old", mode)
                self.decrypt_to(target)
                self.assertEqual(os.stat(target).st_mode & 0o7777, mode)
                self.assertEqual(self.read("target"), self.data)
        self.no_leftovers()

    @unittest.skipUnless(hasattr(os, "geteuid") and os.geteuid() == 0, "only root may give files away")
    def test_replacing_keeps_owner_and_group(self):
        target = self.write("target", b"old", 0o640)
        os.chown(target, 12345, 23456)
        self.decrypt_to(target)
        st = os.stat(target)
        self.assertEqual((st.st_uid, st.st_gid, st.st_mode & 0o777), (12345, 23456, 0o640))

    def test_new_files(self):
        self.decrypt_to(self.path("new"))
        self.assertEqual(os.stat(self.path("new")).st_mode & 0o777, 0o666 & ~current_umask())
        if has("rsa"):
            self.ok("rsa", "keygen", "--bits", "512", "-o", self.path("rsa.key"))
            self.assertEqual(os.stat(self.path("rsa.key")).st_mode & 0o777, 0o600)
            # A key replacing a file readable by others does not stay readable by them.
            self.write("old.key", b"old", 0o644)
            self.ok("rsa", "keygen", "--bits", "512", "--force", "-o", self.path("old.key"))
            self.assertEqual(os.stat(self.path("old.key")).st_mode & 0o777, 0o600)

    def wait_for_temporary(self):
        import time
        for _ in range(500):
            temps = [n for n in os.listdir(self.dir) if ".zelencrypt-" in n]
            if temps:
                return self.path(temps[0])
            time.sleep(0.01)
        self.fail("no temporary file appeared")

    def test_temporary_file_never_wider_than_the_target(self):
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        for mode in (0o600, 0o400, None):
            with self.subTest(mode=mode):
                target = self.path("target")
                if os.path.exists(target):
                    os.unlink(target)
                if mode is not None:
                    self.write("target", b"old", mode)
                final = mode if mode is not None else 0o666 & ~current_umask()
                p = subprocess.Popen([ARGS.tool, "md5", "-o", target, fifo], stderr=subprocess.PIPE)
                with open(fifo, "wb") as writer:
                    temp = self.wait_for_temporary()
                    self.assertEqual(os.stat(temp).st_mode & 0o777 & ~final, 0, oct(os.stat(temp).st_mode))
                    writer.write(b"abc")
                self.assertEqual(p.wait(timeout=60), 0)
                self.assertEqual(os.stat(target).st_mode & 0o777, final)

    def test_symbolic_links_are_followed(self):
        real = self.write("real", b"old", 0o600)
        os.symlink("real", self.path("link"))
        self.decrypt_to(self.path("link"))
        self.assertTrue(os.path.islink(self.path("link")))
        self.assertEqual(self.read("real"), self.data)
        self.assertEqual(os.stat(real).st_mode & 0o777, 0o600)
        # A link to a file that does not exist yet makes that file.
        os.symlink("made", self.path("dangling"))
        self.decrypt_to(self.path("dangling"))
        self.assertTrue(os.path.islink(self.path("dangling")))
        self.assertEqual(self.read("made"), self.data)
        # A link to standard output writes there.
        os.symlink("/proc/self/fd/1", self.path("out"))
        self.assertEqual(self.decrypt_to(self.path("out")).out, self.data)
        self.assertTrue(os.path.islink(self.path("out")))
        self.no_leftovers()

    def test_fifos_and_devices_are_written_in_place(self):
        import threading
        self.assertEqual(self.decrypt_to("/dev/stdout").out, self.data)
        self.assertEqual(self.decrypt_to("/dev/null").out, b"")
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        got = []
        reader = threading.Thread(target=lambda: got.append(open(fifo, "rb").read()))
        reader.start()
        self.decrypt_to(fifo)
        reader.join(timeout=60)
        self.assertEqual(got, [self.data])
        self.assertTrue(os.path.exists(fifo) and not os.path.isfile(fifo))

    def unprivileged(self):
        """A directory only an unprivileged user owns, and the prefix that runs the tool as that
        user (none when the tests are not run as root: root may create files in any directory,
        whatever its permissions)."""
        import pwd
        folder = tempfile.mkdtemp(prefix="zelencrypt-readonly-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        self.addCleanup(os.chmod, folder, 0o700)
        if os.geteuid() != 0:
            return folder, []
        if not shutil.which("setpriv"):
            self.skipTest("running as root without setpriv to drop privileges")
        nobody = pwd.getpwnam("nobody")
        prefix = ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}", "--clear-groups"]
        if subprocess.run([*prefix, ARGS.tool, "--version"], capture_output=True).returncode != 0:
            self.skipTest("the tool cannot be run as nobody from where it is built")
        os.chown(folder, nobody.pw_uid, nobody.pw_gid)
        self.owner = (nobody.pw_uid, nobody.pw_gid)
        return folder, prefix

    def test_read_only_directory_writes_the_target_in_place(self):
        import signal
        # As cp: where the directory allows no new file, an existing file the user may write
        # is written in place (same inode, mode and links), truncated; a new one is refused.
        folder, prefix = self.unprivileged()
        target, fifo = os.path.join(folder, "target"), os.path.join(folder, "fifo")
        with open(target, "wb") as f:
            f.write(b"old contents, longer than the new ones")
        os.chmod(target, 0o640)
        os.mkfifo(fifo)
        if prefix:
            for name in (target, fifo):
                os.chown(name, *self.owner)
        os.link(target, os.path.join(folder, "link"))
        os.chmod(folder, 0o555)
        inode = os.stat(target).st_ino

        def tool(*args, **kw):
            return subprocess.run([*prefix, ARGS.tool, *args], capture_output=True, **kw)
        r = tool("base64", "encode", "-o", target, input=b"new")
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"bmV3\n")
        st = os.stat(target)
        self.assertEqual((st.st_ino, st.st_mode & 0o777, st.st_nlink), (inode, 0o640, 2))
        # An action that fails before its first byte leaves the file as it was.
        r = tool("base64", "decode", "-o", target, input=b"@@@@")
        self.assertEqual(r.returncode, 1, r.stderr)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"bmV3\n")
        # Reading the file it would truncate is refused, from a name or standard input.
        with open(target, "rb") as f:
            r = tool("base64", "encode", "-o", target, stdin=f)
        self.assertEqual(r.returncode, IO, r.stderr)
        self.assertIn(b"is also an input", r.stderr)
        r = tool("base64", "encode", target, "-o", target)
        self.assertEqual(r.returncode, IO, r.stderr)
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"bmV3\n")
        # A signal never removes the file written in place.
        p = subprocess.Popen([*prefix, ARGS.tool, "md5", "-o", target, fifo], stderr=subprocess.PIPE)
        with open(fifo, "wb"):
            import time
            time.sleep(0.3)  # no temporary file to wait for: the tool waits for input
            p.send_signal(signal.SIGTERM)
            self.assertEqual(p.wait(timeout=60), -signal.SIGTERM)
        p.stderr.close()
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"bmV3\n")
        # A key written there keeps no permission for the group.
        if has("rsa"):
            r = tool("rsa", "keygen", "--bits", "512", "--force", "-o", target)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual((os.stat(target).st_ino, os.stat(target).st_mode & 0o777), (inode, 0o600))
        # A new file cannot be made there, as cp cannot make one either.
        r = tool("base64", "encode", "-o", os.path.join(folder, "new"), input=b"new")
        self.assertEqual(r.returncode, IO, r.stderr)
        self.assertIn(b"Permission denied", r.stderr)
        self.assertEqual(sorted(os.listdir(folder)), ["fifo", "link", "target"])

    def test_replacing_splits_hard_links(self):
        # Documented: the target is replaced by a new file, so another name of the old one
        # keeps the old contents.
        target = self.write("target", b"old")
        os.link(target, self.path("other"))
        self.decrypt_to(target)
        self.assertEqual(self.read("other"), b"old")
        self.assertEqual(self.read("target"), self.data)

    def test_signals_leave_no_temporary_file(self):
        import resource
        import signal
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        self.write("target", b"keep me")
        # Every signal whose default action ends the process (Linux's terminate and core
        # signals, signal(7)) but SIGKILL: another process may send any of them, a limit
        # SIGXFSZ or SIGXCPU, a mapped input cut short under the tool SIGBUS. The ones that
        # dump core exit by that signal too, without writing the core here.
        standard = ("SIGHUP SIGINT SIGQUIT SIGILL SIGTRAP SIGABRT SIGBUS SIGFPE SIGUSR1 SIGSEGV SIGUSR2 SIGPIPE "
                    "SIGALRM SIGTERM SIGSTKFLT SIGXCPU SIGXFSZ SIGVTALRM SIGPROF SIGIO SIGPWR SIGSYS").split()
        sigs = [getattr(signal, name) for name in standard if hasattr(signal, name)]
        sigs += range(signal.SIGRTMIN, signal.SIGRTMAX + 1)

        def no_core():
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        for sig in sigs:
            name = signal.Signals(sig).name if sig in signal.Signals._value2member_map_ else f"SIGRTMIN+{sig - signal.SIGRTMIN}"
            with self.subTest(sig=name):
                p = subprocess.Popen([ARGS.tool, "md5", "-o", self.path("target"), fifo], stderr=subprocess.PIPE,
                                     preexec_fn=no_core)
                # The writer stays open without writing: the tool waits inside its read.
                with open(fifo, "wb"):
                    self.wait_for_temporary()
                    p.send_signal(sig)
                    self.assertEqual(p.wait(timeout=60), -sig)
                p.stderr.close()
                self.no_leftovers()
                self.assertEqual(self.read("target"), b"keep me")

    @unittest.skipUnless(shutil.which("cc"), "no C compiler to build the faulting write()")
    def test_fault_in_the_tool_leaves_no_temporary_file(self):
        import resource
        import signal
        # A real SIGSEGV inside the process, in the middle of writing its output: a write()
        # put in front of the C library's that dereferences null for any file but 0-2.
        source = self.write("fault.c", b"""#define _GNU_SOURCE
#include <dlfcn.h>
#include <unistd.h>
ssize_t write(int fd, const void *bytes, size_t n) {
  if (fd > 2) *(volatile int *)0 = 1;
  return ((ssize_t (*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write"))(fd, bytes, n);
}
""")
        library = self.path("fault.so")
        subprocess.run(["cc", "-shared", "-fPIC", "-o", library, source, "-ldl"], check=True)
        self.write("target", b"keep me")
        # A sanitizer build would report the fault itself (and refuse the library first).
        env = dict(os.environ, LD_PRELOAD=library, ASAN_OPTIONS="handle_segv=0:verify_asan_link_order=0")
        p = subprocess.run([ARGS.tool, "base64", "encode", self.src, "-o", self.path("target")], env=env,
                           capture_output=True, preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CORE, (0, 0)))
        self.assertEqual(p.returncode, -signal.SIGSEGV, p.stderr)
        self.no_leftovers()
        self.assertEqual(self.read("target"), b"keep me")

    def test_ignored_signal_stays_ignored(self):
        import signal
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        # As under nohup: a hangup neither ends the run nor loses its output.
        p = subprocess.Popen([ARGS.tool, "md5", "-o", self.path("target"), fifo], stderr=subprocess.PIPE,
                             preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
        with open(fifo, "wb") as writer:
            self.wait_for_temporary()
            p.send_signal(signal.SIGHUP)
            writer.write(b"abc")
        self.assertEqual(p.wait(timeout=60), 0)
        self.assertEqual(self.read("target"), b"900150983cd24fb0d6963f7d28e17f72  " + fifo.encode() + b"\n")
        self.no_leftovers()

    def test_file_size_limit_leaves_no_temporary_file(self):
        import resource
        self.write("target", b"keep me")
        big = self.write("big", pattern(1 << 20))

        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (65536, 65536))
        for family in (["aes", "encrypt", "--mode", "ecb", "--key-file", self.key], ["base64", "encode"]):
            with self.subTest(family=family[0]):
                p = subprocess.run([ARGS.tool, *family, big, "-o", self.path("target")], preexec_fn=limit,
                                   capture_output=True)
                self.assertNotEqual(p.returncode, 0)
                self.no_leftovers()
                self.assertEqual(self.read("target"), b"keep me")

    def test_cpu_time_limit_leaves_no_temporary_file(self):
        import resource
        import signal
        self.write("target", b"keep me")

        def limit():
            resource.setrlimit(resource.RLIMIT_CPU, (1, 30))
        # An endless input: the process works until the CPU limit sends SIGXCPU.
        p = subprocess.run([ARGS.tool, "aes", "encrypt", "--mode", "ecb", "--key-file", self.key, "/dev/zero",
                            "-o", self.path("target")], preexec_fn=limit, capture_output=True, timeout=120)
        self.assertEqual(p.returncode, -signal.SIGXCPU)
        self.no_leftovers()
        self.assertEqual(self.read("target"), b"keep me")


if __name__ == "__main__":
    tool_support.main()
