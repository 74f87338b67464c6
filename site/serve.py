"""Starts the demonstration site: python3 site/serve.py [--port N] [--host ADDRESS] [--db PATH].

It listens on the loopback address unless told otherwise, and makes the database with the sample
data when the file is missing."""

import argparse
import os
import pathlib
import secrets
import string
import sys
import wsgiref.simple_server

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "python"))

import brenmoor254  # noqa: E402
import membersite  # noqa: E402


def component_configuration(folder):
    """The component's configuration: the one named by BRENMOOR254_CONFIG or installed in /etc, else
    one beside the database, made with a cipher key of its own."""
    if os.environ.get("BRENMOOR254_CONFIG") or os.path.exists("/etc/brenmoor254.conf"):
        return
    path = folder / "brenmoor254.conf"
    if not path.exists():
        key = "".join(secrets.choice(string.ascii_letters + string.digits) for _ in range(14))
        brenmoor254.CreateObject("brenmoor254.InIPrefs").ProfileSaveItem("brenmoor254", "CipherKey", key, str(path))
        os.chmod(path, 0o600)
    os.environ["BRENMOOR254_CONFIG"] = str(path)


class Handler(wsgiref.simple_server.WSGIRequestHandler):
    def log_message(self, format, *args):  # one line per request, without the query string
        sys.stderr.write("%s %s\n" % (self.command, self.path.split("?")[0]))


def main():
    parser = argparse.ArgumentParser(description="The brenmoor254 demonstration site")
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("--host", default="127.0.0.1", help="address to listen on (loopback unless told otherwise)")
    parser.add_argument("--db", default="demo/site.db", help="the embedded database (made when missing)")
    parser.add_argument("--template", help="the CPD statement template (default: the build tree's)")
    args = parser.parse_args()
    db = pathlib.Path(args.db).resolve()
    db.parent.mkdir(parents=True, exist_ok=True)
    if not db.exists():
        brenmoor254.create_database(db, sample=True)
    component_configuration(db.parent)
    app = membersite.make_app(db, template=args.template)
    server = wsgiref.simple_server.make_server(args.host, args.port, app, handler_class=Handler)
    print("brenmoor254 site on http://%s:%d/ (database %s)" % (args.host, server.server_port, db), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
