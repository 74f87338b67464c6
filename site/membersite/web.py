"""The little web layer of the site: requests and forms, the CSRF token, responses and the page
frame. Standard library only (wsgiref serves it)."""

import hashlib
import hmac
import html
import http.cookies
import re
import secrets
import urllib.parse

MAX_BODY = 1 << 20
WHOLE_NUMBER = re.compile(r"-?[0-9]{1,10}")
SESSION_COOKIE = "sid"


class HttpError(Exception):
    """Ends a request with a status and a short message shown to the visitor."""

    def __init__(self, status, message):
        super().__init__(message)
        self.status = status
        self.message = message


def bad_request(message):
    return HttpError(400, message)


def esc(value):
    """Text made safe for element content and attribute values."""
    return html.escape("" if value is None else str(value), quote=True)


class Form:
    """The fields of a posted form: one value per name, texts as posted."""

    def __init__(self, pairs):
        self._values = {}
        for name, value in pairs:
            if name in self._values:
                raise bad_request("The field %s was posted twice." % name)
            self._values[name] = value

    def text(self, name, default=""):
        return self._values.get(name, default)

    def has(self, name):
        return name in self._values

    def number(self, name, default=None):
        """A whole number field; a missing one gives default (None: the field is required)."""
        raw = self._values.get(name)
        if raw is None or raw.strip() == "":
            if default is None:
                raise bad_request("The field %s is missing." % name)
            return default
        raw = raw.strip()
        if not WHOLE_NUMBER.fullmatch(raw):
            raise bad_request("The field %s is not a whole number." % name)
        value = int(raw)
        if not -2147483648 <= value <= 2147483647:
            raise bad_request("The field %s is out of range." % name)
        return value

    def names(self):
        return list(self._values)


class Request:
    def __init__(self, environ, secret):
        self.environ = environ
        self.method = environ.get("REQUEST_METHOD", "GET").upper()
        self.path = environ.get("PATH_INFO", "/") or "/"
        self.remote_addr = environ.get("REMOTE_ADDR", "")
        self._secret = secret
        cookies = http.cookies.SimpleCookie()
        try:
            cookies.load(environ.get("HTTP_COOKIE", ""))
        except http.cookies.CookieError:
            pass
        morsel = cookies.get(SESSION_COOKIE)
        self.session = morsel.value if morsel and _is_session_id(morsel.value) else None
        self.new_session = None
        if self.session is None:
            self.session = self.new_session = secrets.token_hex(16)
        self._form = None

    @property
    def query(self):
        try:
            return Form(urllib.parse.parse_qsl(self.environ.get("QUERY_STRING", ""), keep_blank_values=True,
                                               errors="strict"))
        except (UnicodeDecodeError, ValueError):
            raise bad_request("The address of the page is malformed.") from None

    def query_number(self, name, default=None):
        return self.query.number(name, default)

    def csrf_token(self):
        return hmac.new(self._secret, ("csrf:" + self.session).encode(), hashlib.sha256).hexdigest()

    def form(self):
        """The posted form, checked: a form from this site (its CSRF token) in a well-formed body."""
        if self._form is not None:
            return self._form
        if self.method != "POST":
            raise HttpError(405, "This address takes posted forms only.")
        kind = self.environ.get("CONTENT_TYPE", "").split(";")[0].strip().lower()
        if kind != "application/x-www-form-urlencoded":
            raise bad_request("The form was not sent as a form.")
        try:
            length = int(self.environ.get("CONTENT_LENGTH") or 0)
        except ValueError:
            raise bad_request("The length of the form is malformed.") from None
        if length < 0:
            raise bad_request("The length of the form is malformed.")
        if length > MAX_BODY:
            raise HttpError(413, "The form is too large.")
        body = self.environ["wsgi.input"].read(length) if length else b""
        try:
            text = body.decode("utf-8")
            pairs = urllib.parse.parse_qsl(text, keep_blank_values=True, strict_parsing=bool(text), errors="strict")
        except (UnicodeDecodeError, ValueError):
            raise bad_request("The form is malformed.") from None
        form = Form(pairs)
        origin = self.environ.get("HTTP_ORIGIN")
        host = self.environ.get("HTTP_HOST", "")
        if origin and urllib.parse.urlsplit(origin).netloc != host:
            raise bad_request("The form was posted from another site.")
        if self.new_session is not None or not hmac.compare_digest(form.text("csrf"), self.csrf_token()):
            raise bad_request("The form's security token is missing or wrong; reload the page and try again.")
        self._form = form
        return form


def _is_session_id(value):
    return len(value) == 32 and all(c in "0123456789abcdef" for c in value)


class Response:
    def __init__(self, body=b"", status=200, content_type="text/html; charset=utf-8", headers=None):
        self.body = body.encode("utf-8") if isinstance(body, str) else body
        self.status = status
        self.headers = [("Content-Type", content_type)] + list(headers or [])


def redirect(location):
    return Response(b"", 303, headers=[("Location", location)])


STATUS_TEXT = {200: "OK", 303: "See Other", 400: "Bad Request", 404: "Not Found", 405: "Method Not Allowed",
               413: "Payload Too Large", 500: "Internal Server Error"}

NAVIGATION = [("/", "Members"), ("/members/new", "New member"), ("/members/quick", "Quick join"),
              ("/organisations/new", "New organisation"), ("/report", "Report"), ("/mailmerge", "Mail merge"),
              ("/duplicates", "Duplicate check"), ("/card", "Card check"), ("/labels", "Labels"),
              ("/tools", "Tools")]


def messages_box(messages):
    """The list of what is wrong with a form, or nothing."""
    if not messages:
        return ""
    return '<div class="messages" role="alert"><ul>%s</ul></div>' % "".join("<li>%s</li>" % esc(m) for m in messages)


def page(request, title, body, status=200, messages=(), notices=()):
    """A whole page in the site's frame; body is HTML, messages and notices are texts."""
    nav = "".join('<li><a href="%s"%s>%s</a></li>' % (href, ' aria-current="page"' if href == request.path else "",
                                                     esc(label)) for href, label in NAVIGATION)
    boxes = "".join('<p class="notice">%s</p>' % esc(n) for n in notices) + messages_box(messages)
    text = ('<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
            '<meta name="viewport" content="width=device-width, initial-scale=1">\n'
            '<title>%s · Brenmoor Surveyors\' Society</title>\n<link rel="icon" href="data:,">\n'
            '<link rel="stylesheet" href="/static/site.css">\n</head>\n<body>\n'
            '<header><p class="brand">Brenmoor Surveyors\' Society</p><nav><ul>%s</ul></nav></header>\n'
            '<main>\n<h1>%s</h1>\n%s%s\n</main>\n</body>\n</html>\n') % (esc(title), nav, esc(title), boxes, body)
    return Response(text, status)


def form(request, action, body, button="Save", extra=""):
    """A posted form with the CSRF token; body is the HTML of its fields."""
    return ('<form method="post" action="%s">\n%s\n<input type="hidden" name="csrf" value="%s">%s\n'
            '<p><button type="submit">%s</button></p>\n</form>\n') % (esc(action), body, request.csrf_token(), extra,
                                                                      esc(button))


def fragment(html_text):
    """HTML that a component member built; marked so that the page checks can tell it from ours."""
    return "<!--fragment-->%s<!--/fragment-->" % ("" if html_text is None or not isinstance(html_text, str)
                                                   else html_text)


def table(rows_html, css="form"):
    return '<table class="%s">\n%s\n</table>' % (css, rows_html)
