"""A program on an 80 x 25 pseudo-terminal, for the viewer's benchmarks."""
import fcntl, os, pty, struct, termios


def spawn(argv, env, cwd):
    """Starts argv in folder cwd with a plain environment and `env` on a
    fresh 80 x 25 pseudo-terminal; its pid and the terminal's descriptor."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.execve(argv[0], argv, {"PATH": "/usr/bin:/bin", "TERM": "xterm", "LANG": "C.UTF-8", **env})
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    return pid, fd
