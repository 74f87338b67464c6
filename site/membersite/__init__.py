"""The membership site: a WSGI application whose pages call the component through the Python
package, as the old script pages did."""

import mimetypes
import pathlib
import re
import secrets
import sys

import brenmoor254

from . import web
from .component import Site
from .pages import checks, joining, labels, mailmerge, members, reports, tools

STATIC = pathlib.Path(__file__).resolve().parent.parent / "static"

# (method, pattern, handler); a pattern's groups are whole numbers passed to the handler.
ROUTES = [
    ("GET", r"/", members.member_list),
    ("GET", r"/members/(\d+)", members.by_owner("individual", members.owner_page)),
    ("POST", r"/members/(\d+)/address", members.by_owner("individual", members.post_address)),
    ("POST", r"/members/(\d+)/telephone", members.by_owner("individual", members.post_telephone)),
    ("POST", r"/members/(\d+)/email", members.by_owner("individual", members.post_email)),
    ("GET", r"/members/(\d+)/cpd-statement\.docx", members.cpd_statement),
    ("GET", r"/organisations/(\d+)", members.by_owner("organisation", members.owner_page)),
    ("POST", r"/organisations/(\d+)/address", members.by_owner("organisation", members.post_address)),
    ("POST", r"/organisations/(\d+)/telephone", members.by_owner("organisation", members.post_telephone)),
    ("POST", r"/organisations/(\d+)/email", members.by_owner("organisation", members.post_email)),
    ("GET", r"/members/new", joining.new_member),
    ("POST", r"/members/new", joining.post_new_member),
    ("GET", r"/members/quick", joining.quick_join),
    ("POST", r"/members/quick", joining.post_quick_join),
    ("GET", r"/organisations/new", joining.new_organisation),
    ("POST", r"/organisations/new", joining.post_new_organisation),
    ("GET", r"/report", reports.report_page),
    ("POST", r"/report", reports.post_report),
    ("GET", r"/ReportRender\.asp", reports.render_check),
    ("GET", r"/mailmerge", mailmerge.preview_page),
    ("POST", r"/mailmerge", mailmerge.post_preview),
    ("GET", r"/duplicates", checks.duplicates_page),
    ("POST", r"/duplicates", checks.post_duplicates),
    ("GET", r"/card", checks.card_page),
    ("POST", r"/card", checks.post_card),
    ("GET", r"/labels", labels.labels_page),
    ("POST", r"/labels", labels.post_labels),
    ("GET", r"/tools", tools.tools_page),
    ("POST", r"/tools", tools.post_tools),
]
COMPILED = [(method, re.compile(pattern + r"\Z"), handler) for method, pattern, handler in ROUTES]

# The images and script the fragments name ("../custom/...", "../common/..."), and the stylesheet.
STATIC_PATHS = {"/static/site.css": "site.css", "/static/mailmerge.js": "mailmerge.js", "/custom/padlock.gif": "custom/padlock.gif",
                "/custom/tickbox_on.gif": "custom/tickbox_on.gif", "/common/paf.js": "common/paf.js"}


class Application:
    def __init__(self, site):
        self.site = site
        self.secret = secrets.token_bytes(32)

    def __call__(self, environ, start_response):
        request = web.Request(environ, self.secret)
        try:
            response = self.dispatch(request)
        except web.HttpError as e:
            response = web.page(request, "Cannot do that", "", status=e.status, messages=[e.message])
        except brenmoor254.Error as e:
            # A message in the page for the person using it, as the old pages wrote the error out.
            response = web.page(request, "The component reported an error", error_text(e))
        except Exception as e:  # never a stack trace to the visitor; one line to the server's log
            print("membersite: %s: %s" % (type(e).__name__, e), file=sys.stderr)
            response = web.page(request, "Something went wrong", "<p>The page could not be built.</p>", status=500)
        headers = list(response.headers) + [("Content-Length", str(len(response.body))),
                                            ("X-Content-Type-Options", "nosniff"), ("Cache-Control", "no-store")]
        if request.new_session:
            headers.append(("Set-Cookie", "%s=%s; Path=/; HttpOnly; SameSite=Strict" % (web.SESSION_COOKIE,
                                                                                          request.new_session)))
        start_response("%d %s" % (response.status, web.STATUS_TEXT.get(response.status, "")), headers)
        return [response.body] if request.method != "HEAD" else [b""]

    def dispatch(self, request):
        # The fragments name their images and script relative to the page ("../custom/..."), so they
        # are served below any folder.
        static = next((name for tail, name in STATIC_PATHS.items() if request.path.endswith(tail) and
                       (tail.startswith(("/custom/", "/common/")) or request.path == tail)), None)
        if static and request.method in ("GET", "HEAD"):
            path = STATIC / static
            kind = mimetypes.guess_type(path.name)[0] or "application/octet-stream"
            return web.Response(path.read_bytes(), content_type=kind + ("; charset=utf-8" if kind.startswith("text/") or
                                                                        kind.endswith("javascript") else ""))
        allowed = False
        for method, pattern, handler in COMPILED:
            m = pattern.match(request.path)
            if not m:
                continue
            allowed = True
            if method != request.method:
                continue
            args = []
            for g in m.groups():
                if len(g) > 9:
                    raise web.HttpError(404, "There is no such page.")
                args.append(int(g))
            self.site.begin(request.remote_addr)
            if request.method == "POST":
                request.form()  # a forged or malformed post stops here, before anything changes
            return handler(self.site, request, *args)
        if allowed:
            raise web.HttpError(405, "This address does not take that kind of request.")
        raise web.HttpError(404, "There is no such page.")


def error_text(e):
    return ('<p>The component could not do what the page asked.</p>\n<dl class="error"><dt>Error</dt><dd>%d</dd>'
            '<dt>Description</dt><dd>%s</dd><dt>Source</dt><dd>%s</dd></dl>\n') % (
        e.number, web.esc(e.description), web.esc(e.source))


def make_app(database, settings_file=None, template=None):
    return Application(Site(database, settings_file, template))
