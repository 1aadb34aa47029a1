"""Makes a Wine prefix for the Windows tests, at MORVANTE_WINE_ROOT, once
per test run (the ctest fixtures windows_wine_prefix*): a new prefix with
COM ports mapped to links the tests point at pseudo-terminals. Skipped
where Wine or morvante.exe is missing."""

from morvante import windows_harness as w

if __name__ == "__main__":
    w.skip_unless_ready(need_prefix=False)
    w.make_prefix()
    print("Wine prefix %s, ports %s mapped to %s" % (w.PREFIX, ", ".join(w.MAPPED_PORTS), w.PORTS_DIR))
