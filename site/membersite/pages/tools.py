"""Tools for the site's administrators: enciphering a password for the settings, assembling a
connection string, the keyed hexadecimal encoding, and what the component says about itself."""

import re

import brenmoor254
from brenmoor254 import CreateObject

from ..web import bad_request, esc, form, page


def about():
    info = CreateObject("brenmoor254.dllInfo")
    path = info.DllPath("brenmoor254.address")
    version = info.VersionInfo("brenmoor254.address")
    facts = [("Component library", brenmoor254.version()),
             ("Registered at", path or "not registered on this server"),
             ("Registered version", version or "none recorded"),
             ("This week's code", CreateObject("brenmoor254.Codes").GetCodes())]
    return '<h2>The component</h2>\n<table class="facts">%s</table>' % "".join(
        "<tr><th>%s</th><td>%s</td></tr>" % (esc(k), esc(v)) for k, v in facts)


def field(name, label, value="", kind="text"):
    return '<p><label for="%s">%s</label> <input type="%s" id="%s" name="%s" value="%s" maxlength="200"></p>' % (
        name, esc(label), kind, name, name, esc(value))


def tools_view(request, values=None, results=None):
    v, r = values or {}, results or {}

    def shown(tool):
        if tool not in r:
            return ""
        kind, text = r[tool]
        css = "result" if kind == "ok" else "messages"
        return '<p class="%s" id="result-%s">%s</p>' % (css, tool, esc(text))

    encipher = form(request, "/tools", '<input type="hidden" name="tool" value="encipher">' +
                    field("password", "Password to keep in the settings", kind="password"), "Encipher")
    assemble = form(request, "/tools", '<input type="hidden" name="tool" value="assemble">' +
                    field("server", "Server", v.get("server", "")) + field("user", "User", v.get("user", "")) +
                    field("enciphered", "Enciphered password", v.get("enciphered", "")) +
                    field("database", "Database", v.get("database", "")), "Assemble")
    encode = form(request, "/tools", '<input type="hidden" name="tool" value="encode">' +
                  field("text", "Text or hexadecimal code", v.get("text", "")) +
                  field("key", "Key", v.get("key", "")) +
                  '<p><label><input type="radio" name="direction" value="encode" checked> Encode</label> '
                  '<label><input type="radio" name="direction" value="decode"> Decode</label></p>', "Go")
    body = ("<h2>Encipher a password</h2>\n%s%s\n<h2>Connection string for SQL Server</h2>\n%s%s\n"
            "<h2>Keyed hexadecimal code</h2>\n%s%s\n%s") % (encipher, shown("encipher"), assemble, shown("assemble"),
                                                          encode, shown("encode"), about())
    return page(request, "Tools", body)


def tools_page(site, request):
    return tools_view(request)


def post_tools(site, request):
    f = request.form()
    tool = f.text("tool")
    values = {k: f.text(k) for k in ("server", "user", "enciphered", "database", "text", "key")}
    try:
        if tool == "encipher":
            result = CreateObject("brenmoor254.decrypt").fEncryptString(f.text("password"))
            out = ("ok", "Enciphered: %s" % result if result is not brenmoor254.Empty else "Nothing to encipher.")
        elif tool == "assemble":
            assembled = CreateObject("brenmoor254.OleDB").fAssembleString(
                values["server"], values["user"], values["enciphered"], values["database"], bool(values["enciphered"]))
            # The deciphered password stays out of the page.
            out = ("ok", re.sub(r"pwd=[^;]*;", "pwd=********;", assembled, count=1))
        elif tool == "encode":
            encoder = CreateObject("brenmoor254.Encoder")
            if f.text("direction") == "decode":
                out = ("ok", "Decoded: %s" % encoder.fDecrypt(values["text"], values["key"]))
            else:
                out = ("ok", "Encoded: %s" % encoder.fEncrypt(values["text"], values["key"]))
        else:
            raise bad_request("The tools form asks for nothing this page does.")
    except brenmoor254.Error as e:
        out = ("error", "The component could not do it: %s (error %d, %s)" % (e.description, e.number, e.source))
    return tools_view(request, values, {tool: out})
