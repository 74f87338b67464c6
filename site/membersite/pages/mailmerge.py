"""The mail-merge preview: a user group's merge fields, the recipients, and one recipient's
personalised text."""

from brenmoor254 import CreateObject, Long, Ref

from ..web import bad_request, esc, form, fragment, page

DEFAULT_BODY = "Dear [FORENAME],\n\nyour member number is [MEMBERNO] ([ACCOUNT]).\n"


def merge_object(site):
    mm = CreateObject("brenmoor254.MailMerge")
    mm.Connection(site.connection)
    mm.SysDebug(False)
    mm.TextID(1)
    return mm


def recipients(site):
    return site.rows("SELECT e.email_ref, isNull(i.label_name, isNull(o.company_name, '')), e.email_address FROM email e "
                     "LEFT JOIN individual i ON i.individual_ref = e.individual_ref LEFT JOIN organisation o "
                     "ON o.organisation_ref = e.organisation_ref JOIN lookup l ON l.lookup_ref = e.type "
                     "WHERE l.lookup_code NOT LIKE 'WWW%' ORDER BY e.email_ref")


def preview(site, request, group, chosen, body, strict, merged=None, to=None, messages=()):
    mm = merge_object(site)
    people = recipients(site)
    refs = ",".join(str(r) for r, _, _ in people)
    listed = mm.GetEmailAddresses(refs) if len(refs) >= 2 else ""
    mm.GetMergeFields(Long(group))
    fields = mm.ReturnMergeOptionsList()
    options = "".join('<option value="%d"%s>%s (%s)</option>' % (r, " selected" if r == chosen else "", esc(n), esc(a))
                      for r, n, a in people)
    groups = "".join('<option value="%d"%s>Group %d</option>' % (g, " selected" if g == group else "", g)
                     for g in (1, 2))
    controls = (
        '<p><label for="group">User group</label> <select id="group" name="group">%s</select></p>\n'
        '<p><label for="recipient">Recipient</label> <select id="recipient" name="recipient">%s</select></p>\n'
        '<p><label for="mergefield">Merge field</label> <select id="mergefield">%s</select> '
        '<button type="button" id="insertfield">Insert into the text</button></p>\n'
        '<p><label for="body">Text</label><br><textarea id="body" name="body" rows="8" cols="70">%s</textarea></p>\n'
        '<p><label><input type="checkbox" name="strict" value="1"%s> Nothing when a field has no value</label></p>'
    ) % (groups, options, fragment(fields), esc(body), " checked" if strict else "")
    script = ('<script src="/static/mailmerge.js"></script>')
    parts = ['<h2>Recipients</h2>\n<select id="recipients" size="4" aria-label="Recipients">%s</select>' %
             fragment(listed),
             form(request, "/mailmerge", controls, "Preview"), script]
    if merged is not None:
        parts.append('<h2>Preview</h2>\n<p>To: <span id="to">%s</span></p>\n<pre id="preview">%s</pre>' % (
            esc(to or "(no valid address)"), esc(merged) if merged else "<em>(empty: a field had no value)</em>"))
    return page(request, "Mail merge", "\n".join(parts), messages=messages)


def preview_page(site, request):
    member = request.query_number("member", 0)
    chosen = site.scalar("SELECT min(email_ref) FROM email WHERE individual_ref = %d" % member) if member else None
    return preview(site, request, 1, chosen or 0, DEFAULT_BODY, False)


def post_preview(site, request):
    f = request.form()
    group, recipient = f.number("group"), f.number("recipient")
    if group not in (1, 2) or not site.scalar("SELECT count(*) FROM email WHERE email_ref = %d" % recipient):
        raise bad_request("The preview names a group or recipient this page does not offer.")
    body, strict = f.text("body"), f.text("strict") == "1"
    mm = merge_object(site)
    text = Ref(body)
    merged = mm.BuildEmailText(text, Long(recipient), Long(group), strict)
    to = mm.GetEmailAddress(Long(recipient))
    return preview(site, request, group, recipient, body, strict, merged, to)
