"""The report page: a report's definitions and page instances, user-defined values, and the render
URL with its checksums; and the renderer's side, which checks those checksums."""

import re
import urllib.parse

from brenmoor254 import CreateObject, Integer

from ..web import HttpError, bad_request, esc, form, page

TYPES = {1: "Number", 2: "Date and time", 3: "Text", 4: "Yes or no", 5: "Currency", 6: "Date", 7: "Unknown",
         8: "SQL"}


def report_ref(site, request):
    ref = request.query_number("report", 1)
    if not 0 < ref <= 32767 or not site.scalar("SELECT count(*) FROM Report WHERE Report_REF = %d" % ref):
        raise HttpError(404, "There is no such report.")
    return ref


def definitions(report):
    out = []
    for i in range(1, report.OriginalParameterCount + 1):
        d = report.OriginalParameterItem(i)
        out.append((d.ParameterName, d.ParameterPassName, d.ParameterPrompt, d.ParameterDefaultValue,
                    TYPES.get(d.ParameterValueType, str(d.ParameterValueType))))
    return out


def report_view(site, request, ref, chosen=None, values=None, url=None, notices=()):
    report = CreateObject("brenmoor254.Report")
    report.LoadReport(Integer(ref), "site")
    defs = definitions(report)
    instances = []
    for instance in report:  # the report's page instances, in order
        params = instance.ParameterSet
        saved = ", ".join("%s = %s" % (p.ParameterDefName, p.ParameterValue) for p in params)
        instances.append((instance.ReportPageInstanceRef, instance.PageName, saved))
    chosen = chosen or (instances[0][0] if instances else 0)
    values = values or {}
    rows = "".join("<tr><td>%s</td><td><code>%s</code></td><td>%s</td><td>%s</td><td>%s</td></tr>" % tuple(
        esc(x) for x in d) for d in defs)
    options = "".join('<option value="%d"%s>%d: %s</option>' % (r, " selected" if r == chosen else "", r, esc(name))
                      for r, name, _ in instances)
    saved = "".join("<tr><td>%d</td><td>%s</td><td>%s</td></tr>" % (r, esc(name), esc(s)) for r, name, s in instances)
    inputs = "".join(
        '<p><label for="value-%d">%s</label> <input id="value-%d" name="value:%s" value="%s" maxlength="200"></p>' % (
            i, esc(prompt or name), i, esc(name), esc(values.get(name, ""))) for i, (name, _, prompt, _, _) in
        enumerate(defs))
    fields = ('<p><label for="instance">Page instance</label> <select id="instance" name="instance">%s</select></p>\n'
              '<fieldset><legend>Values for this view (left empty: the saved value)</legend>%s</fieldset>'
              ) % (options, inputs)
    body = ('<h2>%s</h2>\n<table class="list"><thead><tr><th>Parameter</th><th>Passed as</th><th>Prompt</th>'
            '<th>Default</th><th>Type</th></tr></thead><tbody>%s</tbody></table>\n<h2>Page instances</h2>\n'
            '<table class="list"><thead><tr><th>Number</th><th>Page</th><th>Saved values</th></tr></thead>'
            '<tbody>%s</tbody></table>\n%s\n%s') % (
        esc(report.ReportName), rows, saved,
        form(request, "/report?report=%d" % ref, fields, "Build the render address",
             '<input type="hidden" name="action" value="render">'),
        form(request, "/report?report=%d" % ref, "", "Add a page instance",
             '<input type="hidden" name="action" value="new">'))
    if url:
        body += ('\n<h2>Render address</h2>\n<p class="url"><a id="render-url" href="/%s">%s</a></p>\n'
                 '<p>Each value carries the MD5 checksum of the value and the site\'s key; the renderer checks them.</p>'
                 ) % (esc(url), esc(url))
    return page(request, "Report", body, notices=notices)


def report_page(site, request):
    return report_view(site, request, report_ref(site, request))


def post_report(site, request):
    ref = report_ref(site, request)
    f = request.form()
    action = f.text("action")
    report = CreateObject("brenmoor254.Report")
    if action == "new":
        report.CreateNewPageInstance(Integer(ref), "report", "site")
        created = report.CurrentPageInstance().ReportPageInstanceRef
        return report_view(site, request, ref, chosen=created, notices=["Page instance %d was added." % created])
    if action != "render":
        raise bad_request("The report form asks for nothing this page does.")
    chosen = f.number("instance")
    if not 0 < chosen <= 32767:
        raise bad_request("There is no such page instance.")
    report.SetupReportToRender(Integer(ref), Integer(chosen))
    if not any(p.ReportPageInstanceRef == chosen for p in report):
        raise bad_request("There is no such page instance.")
    instance = report.PageInstanceItem(str(chosen))
    values = {}
    for name in f.names():
        if name.startswith("value:") and f.text(name).strip():
            values[name[6:]] = f.text(name).strip()
            instance.AddUserDefinedParameter(name[6:], values[name[6:]])
    url = report.ReportRenderURL(site.hash_key, Integer(chosen))
    used = []
    for name in values:
        tp = instance.PageInstanceUserDefinedParameterItem(name)
        used.append("%s = %s" % (tp.ParameterKey, tp.ParameterValue))
    notices = ["Values for this view: " + "; ".join(used)] if used else []
    return report_view(site, request, ref, chosen=chosen, values=values, url=url, notices=notices)


def render_check(site, request):
    """The renderer's side: every value is checked against its checksum with the site's key."""
    try:
        pairs = urllib.parse.parse_qsl(request.environ.get("QUERY_STRING", ""), keep_blank_values=True,
                                       errors="strict")
    except (UnicodeDecodeError, ValueError):
        raise bad_request("The render address is malformed.") from None
    md5 = CreateObject("brenmoor254.cMD5")
    # A checksum follows the value it covers; a parameter's second checksum (after its date parts)
    # covers the value its first one did.
    values, checked, last, bad = {}, {}, None, 0
    for name, value in pairs:
        if name == "ParamCount" or name.startswith("PCheckSumDateCheck"):
            continue
        m = re.fullmatch(r"PCheckSum(\d+)([DMY]?)", name)
        if not m:
            last = (name, value)
            continue
        position, part = m.groups()
        target = last if part or position not in values else values[position]
        if not part:
            values.setdefault(position, last)
        ok = target is not None and md5.md5(target[1] + site.hash_key) == value
        bad += not ok
        if target is not None:
            checked[target] = checked.get(target, True) and ok
    checked = [(n, v, ok) for (n, v), ok in checked.items()]
    rows = "".join("<tr><td><code>%s</code></td><td>%s</td><td>%s</td></tr>" % (
        esc(n), esc(v), "checksum good" if ok else "<strong>checksum wrong</strong>") for n, v, ok in checked)
    verdict = ("Every value carries the right checksum." if not bad and checked else
               "Some values do not match their checksums: the address was changed.")
    body = ('<p class="%s">%s</p>\n<table class="list"><thead><tr><th>Passed as</th><th>Value</th><th>Check</th></tr>'
            '</thead><tbody>%s</tbody></table>') % ("notice" if not bad else "messages", esc(verdict), rows)
    return page(request, "Report renderer", body, status=200 if not bad and checked else 400)
