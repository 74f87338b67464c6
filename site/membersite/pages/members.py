"""The member list, the member and organisation pages with their address, telephone and e-mail
forms, and the CPD statement download."""

import os

import brenmoor254
from brenmoor254 import Byte, CreateObject, Integer, Long, Missing, Ref

from ..web import HttpError, Response, bad_request, esc, form, fragment, messages_box, page, redirect, table

ADDRESS_ROWS = 4 | 8 | 16 | 32 | 64 | 128 | 512 | 1024 | 2048  # display name to comments, country as a list
ADDRESS_MANDATORY = 64 | 512  # town and postcode (the first line always)
TELEPHONE_TYPES = "10,11,12"
EMAIL_TYPES = "20,21"
SAVED = {"address": "The address was saved.", "telephone": "The telephone number was saved.",
         "email": "The e-mail address was saved.", "member": "The new member was added.",
         "organisation": "The new organisation was added."}


class Owner:
    """An individual or an organisation: whose addresses, numbers and e-mail a page shows."""

    def __init__(self, site, kind, ref):
        self.site, self.kind, self.ref = site, kind, ref
        individual = kind == "individual"
        self.entity = "INDIVIDUAL" if individual else "ORGANISATION"
        self.links, self.link_key = ("individual_loc", "ind_loc_ref") if individual else ("organisation_loc",
                                                                                            "org_loc_ref")
        self.column = "individual_ref" if individual else "organisation_ref"
        self.path = "/%s/%d" % ("members" if individual else "organisations", ref)
        table_name = "individual" if individual else "organisation"
        if not site.scalar("SELECT count(*) FROM %s WHERE %s = %d" % (table_name, self.column, ref)):
            raise HttpError(404, "There is no such %s." % ("member" if individual else "organisation"))

    def addresses(self):
        return self.site.rows(
            "SELECT ll.%s, ll.location_ref, ll.type, ll.differentiator, ll.main_location, ll.comments, l.display_name, "
            "l.address1, l.address2, l.address3, l.town, l.county, l.postcode, l.country, l.country_ref "
            "FROM %s ll JOIN location l ON l.location_ref = ll.location_ref WHERE ll.%s = %d AND ll.valid_to IS NULL "
            "ORDER BY ll.%s" % (self.link_key, self.links, self.column, self.ref, self.link_key))

    def owns_link(self, link):
        return link == 0 or bool(self.site.scalar("SELECT count(*) FROM %s WHERE %s = %d AND %s = %d AND valid_to IS NULL"
                                                  % (self.links, self.link_key, link, self.column, self.ref)))

    def telephones(self):
        return self.site.rows("SELECT telephone_ref, type FROM telephone WHERE %s = %d AND (valid_to IS NULL OR "
                              "valid_to > getdate()) ORDER BY telephone_ref" % (self.column, self.ref))

    def emails(self):
        return self.site.rows("SELECT email_ref, email_address, type FROM email WHERE %s = %d ORDER BY email_ref"
                              % (self.column, self.ref))

    def owns(self, table_name, key_column, key):
        return key == 0 or bool(self.site.scalar("SELECT count(*) FROM %s WHERE %s = %d AND %s = %d"
                                                 % (table_name, key_column, key, self.column, self.ref)))


def text(value):
    return "" if value is None else str(value)


def address_block(site, location_ref):
    """The address as the CPD statement writes it, one line each, made safe for the page."""
    w = CreateObject("brenmoor254.WordDoc")
    lines = w.ReturnAddress(Long(location_ref), "\n", site.connection)
    return "<br>".join(esc(line) for line in text(lines).split("\n"))


# ---- the member list


def member_list(site, request):
    people = site.rows("SELECT i.individual_ref, i.label_name, m.member_ref, l.postcode FROM individual i "
                       "LEFT JOIN member m ON m.individual_ref = i.individual_ref "
                       "LEFT JOIN individual_loc il ON il.individual_ref = i.individual_ref AND il.main_location = 'Y' "
                       "LEFT JOIN location l ON l.location_ref = il.location_ref ORDER BY i.surname, i.forenames")
    bodies = site.rows("SELECT o.organisation_ref, o.company_name, m.member_ref FROM organisation o "
                       "LEFT JOIN member m ON m.organisation_ref = o.organisation_ref ORDER BY o.company_name")
    rows = "".join('<tr><td><a href="/members/%d">%s</a></td><td>%s</td><td>%s</td></tr>' % (
        ref, esc(name), esc(member), esc(postcode)) for ref, name, member, postcode in people)
    orgs = "".join('<tr><td><a href="/organisations/%d">%s</a></td><td>%s</td></tr>' % (
        ref, esc(name), esc(member)) for ref, name, member in bodies)
    body = ('<h2>Individuals</h2>\n<table class="list"><thead><tr><th>Name</th><th>Member number</th><th>Postcode</th>'
            '</tr></thead><tbody>%s</tbody></table>\n<h2>Organisations</h2>\n<table class="list"><thead><tr>'
            '<th>Name</th><th>Member number</th></tr></thead><tbody>%s</tbody></table>\n'
            '<p><a href="/members/new">Add a member</a> · <a href="/organisations/new">Add an organisation</a></p>'
            ) % (rows, orgs)
    return page(request, "Members", body)


# ---- addresses


def address_form(site, request, owner, link, values, messages=()):
    """One address form: the component's rows (BuildAddress) posted to this owner's handler."""
    a = CreateObject("brenmoor254.address")
    rows = a.BuildAddress(Integer(ADDRESS_ROWS), Integer(ADDRESS_MANDATORY), values.get("display", ""),
                          values.get("differentiator", ""), values.get("add1", ""), values.get("add2", ""),
                          values.get("add3", ""), values.get("town", ""), values.get("county", ""),
                          values.get("postcode", ""), values.get("country", ""), values.get("country_ref", ""),
                          Long(values.get("type", 30)), "30,31,32", values.get("main", ""), True, owner.entity,
                          Long(owner.ref), Long(link), "frmAddress%d" % link, values.get("comments", ""), "")
    return messages_box(messages) + form(request, owner.path + "/address", table(fragment(rows)), "Save address")


def stored_address(row):
    (link, location, kind, differentiator, main, comments, display, add1, add2, add3, town, county, postcode,
     country, country_ref) = row
    return {"display": text(display), "differentiator": text(differentiator), "add1": text(add1),
            "add2": text(add2), "add3": text(add3), "town": text(town), "county": text(county),
            "postcode": text(postcode), "country": text(country),
            "country_ref": "" if country_ref is None else str(country_ref), "type": kind or 30, "main": text(main),
            "comments": text(comments)}


def posted_address(form_fields):
    f = form_fields
    return {"display": f.text("DisplayName"), "differentiator": f.text("Differentiator"), "add1": f.text("Add1"),
            "add2": f.text("Add2"), "add3": f.text("Add3"), "town": f.text("Town"), "county": f.text("County"),
            "postcode": f.text("Postcode"), "country": f.text("Country"), "country_ref": f.text("Cref"),
            "type": f.number("LocType", 0), "main": f.text("main_loc"), "comments": f.text("Comm")}


def addresses_section(site, request, owner, failed=None):
    parts = []
    for row in owner.addresses():
        link, location, main = row[0], row[1], row[4]
        values, messages = stored_address(row), ()
        if failed and failed[0] == link:
            values, messages = failed[1], failed[2]
        parts.append('<section class="address" id="address-%d">\n<h3>%s%s</h3>\n<p class="block">%s</p>\n%s</section>'
                     % (link, esc(row[6] or "Address"), ' <span class="badge">main</span>' if main == "Y" else "",
                        address_block(site, location), address_form(site, request, owner, link, values, messages)))
    values, messages = ({}, ()) if not (failed and failed[0] == 0) else (failed[1], failed[2])
    parts.append('<section class="address" id="address-new">\n<h3>Add an address</h3>\n%s</section>'
                 % address_form(site, request, owner, 0, values, messages))
    return "<h2>Addresses</h2>\n" + "\n".join(parts)


def post_address(site, request, owner):
    f = request.form()
    if f.text("EntityType").upper() != owner.entity or f.number("SysRef") != owner.ref:
        raise bad_request("The address form does not belong to this page.")
    link = f.number("LocRef")
    if link < 0 or not owner.owns_link(link):
        raise bad_request("The address form names an address this page does not have.")
    values = posted_address(f)
    a = CreateObject("brenmoor254.address")
    key = Ref(Long(link))
    result = a.AmmendLocation(owner.entity, Long(owner.ref), key, values["display"], values["differentiator"],
                              values["add1"], values["add2"], values["add3"], values["town"], values["county"],
                              values["postcode"], values["country"], f.number("Cref", 0), values["main"],
                              Long(values["type"]), f.text("AddValidate"), False, False, 0, 0, 0, 0,
                              values["comments"], "")
    if result == -1:
        messages = [m for m in a.LastError.split("|") if m]
        return owner_page(site, request, owner, failed=(link, values, messages))
    if result == 0:
        return redirect(owner.path + "?saved=nothing")
    return redirect("%s?saved=address#address-%d" % (owner.path, key.value if link == 0 else link))


# ---- telephones and e-mail


def telephone_forms(site, request, owner, failed=None):
    parts = []
    numbers = [(ref, kind) for ref, kind in owner.telephones()] + [(0, 10)]
    for ref, kind in numbers:
        a = CreateObject("brenmoor254.address")
        suffix = str(ref) if ref else "New"
        rows = a.BuildTelephone(Long(ref), ref == 0, Long(kind or 10), "", TELEPHONE_TYPES, "", suffix, False)
        messages = failed[1] if failed and failed[0] == ref else ()
        problems = messages_box(messages)
        extra = '<input type="hidden" name="TelephoneRef" value="%d">' % ref
        heading = "Add a number" if ref == 0 else "Number %d" % ref
        parts.append('<section class="telephone" id="telephone-%s">\n<h3>%s</h3>\n%s%s</section>' % (
            suffix, heading, problems, form(request, owner.path + "/telephone", fragment(rows), "Save number", extra)))
    return "<h2>Telephone and fax</h2>\n" + "\n".join(parts)


def posted_row(owner, f, table_name, key_column, key_field, type_field, types):
    """The row a posted form names (0 for a new one) and its type, both checked: the row is the
    owner's and the type one the form offers; anything else is a forged post."""
    ref = f.number(key_field)
    if ref < 0 or not owner.owns(table_name, key_column, ref):
        raise bad_request("The form names a %s row this page does not have." % table_name)
    kind = f.number(type_field)
    if str(kind) not in types.split(","):
        raise bad_request("The form's type is not one it offers.")
    return ref, kind


def post_telephone(site, request, owner):
    f = request.form()
    ref, kind = posted_row(owner, f, "telephone", "telephone_ref", "TelephoneRef", "TelType", TELEPHONE_TYPES)
    suffix = str(ref) if ref else "New"
    number = f.text("Telephone" + suffix).strip()
    std = f.text("TelephoneStd" + suffix).strip()
    if not f.has("TelephoneStd" + suffix) and " " in number:  # one field holds the code and the number
        std, number = number.split(" ", 1)
    extension = f.text("TelephoneExt" + suffix)
    main = "Y" if f.text("main").upper() == "Y" else ""
    if not number:
        return owner_page(site, request, owner, failed_telephone=(ref, ["Telephone: is a mandatory field."]))
    a = CreateObject("brenmoor254.address")
    individual = owner.ref if owner.kind == "individual" else 0
    organisation = owner.ref if owner.kind == "organisation" else 0
    if ref == 0:
        key = a.InsertTelephoneNumber(Long(kind), Long(individual), Long(organisation), std, number, extension,
                                      main or "N", "getdate()", "", "", "", Long(0))
        if key == "False":
            return owner_page(site, request, owner, failed_telephone=(0, ["The number could not be stored."]))
    else:
        a.UpdateTelephoneNumber(Long(ref), Long(kind), Long(individual or -1), Long(organisation or -1), std, number,
                                extension, main, "", "", "Blank", "")
    return redirect(owner.path + "?saved=telephone")


def email_forms(site, request, owner, failed=None):
    parts = []
    for ref, address, kind in list(owner.emails()) + [(0, "", 20)]:
        value, messages = text(address), ()
        if failed and failed[0] == ref:
            value, messages = failed[1], failed[2]
        a = CreateObject("brenmoor254.address")
        rows = a.BuildEmail(value, False, False, Long(kind or 20), EMAIL_TYPES, True, False, "", "")
        problems = messages_box(messages)
        extra = '<input type="hidden" name="EmailRef" value="%d">' % ref
        parts.append('<section class="email" id="email-%s">\n<h3>%s</h3>\n%s%s</section>' % (
            ref or "new", "Add an address" if ref == 0 else "Address %d" % ref, problems,
            form(request, owner.path + "/email", table(fragment(rows)), "Save e-mail", extra)))
    return "<h2>E-mail and web</h2>\n" + "\n".join(parts)


def post_email(site, request, owner):
    f = request.form()
    ref, kind = posted_row(owner, f, "email", "email_ref", "EmailRef", "EmailType", EMAIL_TYPES)
    address = f.text("Email").strip()
    web_address = site.scalar("SELECT count(*) FROM lookup WHERE lookup_ref = %d AND lookup_code LIKE 'WWW%%'" % kind)
    checker = CreateObject("brenmoor254.MailMerge")
    if not address or (not web_address and not checker.CheckEmailAddress(address)):
        message = "Email: is a mandatory field." if not address else "Email: is not an e-mail address."
        return owner_page(site, request, owner, failed_email=(ref, address, [message]))
    if ref == 0:
        site.rows("INSERT INTO email (%s, email_address, type) VALUES (%d, %s, %d)" % (
            owner.column, owner.ref, site.sql_text(address), kind))
    else:
        site.rows("UPDATE email SET email_address = %s, type = %d WHERE email_ref = %d" % (
            site.sql_text(address), kind, ref))
    return redirect(owner.path + "?saved=email")


# ---- the pages


def owner_page(site, request, owner, failed=None, failed_telephone=None, failed_email=None):
    notices = []
    saved = request.query.text("saved")
    if saved in SAVED:
        notices.append(SAVED[saved])
    elif saved == "nothing":
        notices.append("Nothing had changed, so nothing was saved.")
    if owner.kind == "individual":
        title, summary = individual_summary(site, owner)
    else:
        title, summary = organisation_summary(site, owner)
    body = "\n".join([summary, addresses_section(site, request, owner, failed),
                      telephone_forms(site, request, owner, failed_telephone),
                      email_forms(site, request, owner, failed_email)])
    failing = failed or failed_telephone or failed_email
    return page(request, title, body, status=200, notices=notices,
                messages=["The form below was not saved; see its messages."] if failing else ())


def individual_summary(site, owner):
    row = site.rows("SELECT title, forenames, surname, honours, label_name, salutation, date_of_birth, gender, "
                    "ni_number FROM individual WHERE individual_ref = %d" % owner.ref)[0]
    title, forenames, surname, honours, label, salutation, born, gender, ni = row
    member = site.scalar("SELECT member_ref FROM member WHERE individual_ref = %d" % owner.ref)
    programme = site.scalar("SELECT ind_prog_ref FROM ind_programme WHERE individual_ref = %d" % owner.ref)
    roles = site.rows("SELECT o.organisation_ref, o.company_name, c.job_title FROM contact c JOIN organisation o "
                      "ON o.organisation_ref = c.organisation_ref WHERE c.individual_ref = %d" % owner.ref)
    facts = [("Member number", member), ("Name", " ".join(text(p) for p in (title, forenames, surname, honours) if p)),
             ("Salutation", salutation), ("Date of birth", born.strftime("%d %b %Y") if born else ""),
             ("Gender", {"M": "Male", "F": "Female"}.get(gender, text(gender))), ("NI number", ni)]
    rows = "".join("<tr><th>%s</th><td>%s</td></tr>" % (esc(k), esc(v)) for k, v in facts)
    links = ['<a href="/mailmerge?member=%d">Mail-merge preview</a>' % owner.ref,
             '<a href="/duplicates?surname=%s">Duplicate check</a>' % esc(surname or "")]
    if programme:
        links.insert(0, '<a href="%s/cpd-statement.docx">CPD statement (Word)</a>' % owner.path)
    works = "".join('<li><a href="/organisations/%d">%s</a>%s</li>' % (
        ref, esc(name), esc(", " + job) if job else "") for ref, name, job in roles)
    summary = ('<table class="facts">%s</table>\n<p class="links">%s</p>\n%s' % (
        rows, " · ".join(links), "<h2>Organisations</h2><ul>%s</ul>" % works if works else ""))
    return text(label) or "Member", summary


def organisation_summary(site, owner):
    name, trading, label = site.rows("SELECT company_name, trading_as, label_name FROM organisation "
                                     "WHERE organisation_ref = %d" % owner.ref)[0]
    member = site.scalar("SELECT member_ref FROM member WHERE organisation_ref = %d" % owner.ref)
    people = site.rows("SELECT i.individual_ref, i.label_name, c.job_title, c.main_contact FROM contact c JOIN "
                       "individual i ON i.individual_ref = c.individual_ref WHERE c.organisation_ref = %d" % owner.ref)
    facts = [("Member number", member), ("Trading as", trading), ("Label name", label)]
    rows = "".join("<tr><th>%s</th><td>%s</td></tr>" % (esc(k), esc(v)) for k, v in facts)
    contacts = "".join('<li><a href="/members/%d">%s</a>%s%s</li>' % (
        ref, esc(n), esc(", " + job) if job else "", " (main contact)" if main == "Y" else "")
        for ref, n, job, main in people)
    return text(name), '<table class="facts">%s</table>\n<h2>Contacts</h2><ul>%s</ul>' % (
        rows, contacts or "<li>None yet</li>")


def by_owner(kind, handler):
    """A route's handler for the individual or organisation whose key the address names."""
    return lambda site, request, ref: handler(site, request, Owner(site, kind, ref))


# ---- the CPD statement


def cpd_statement(site, request, ref):
    owner = Owner(site, "individual", ref)
    programme = site.scalar("SELECT ind_prog_ref FROM ind_programme WHERE individual_ref = %d" % owner.ref)
    if not programme:
        raise HttpError(404, "This member has no CPD programme.")
    w = CreateObject("brenmoor254.WordDoc")
    w.DNSConnectionString = site.connection
    w.IndProgrammeRef = Long(programme)
    w.WordTableFormat = Integer(16)
    w.AddSqlBookMark("SELECT i.label_name AS MemberName, il.location_ref AS MemberAddress FROM individual i "
                     "JOIN individual_loc il ON il.individual_ref = i.individual_ref AND il.main_location = 'Y' "
                     "AND il.valid_to IS NULL WHERE i.individual_ref = %d" % owner.ref)
    target = site.temporary_file(".docx")
    try:
        if not w.GenerateCPDDocument(site.template, target, Missing, Byte(3)):
            raise brenmoor254.Error(int(w.ErrNo or 0) or 5, w.ErrDesc or "The statement could not be written.",
                                    "brenmoor254.WordDoc")
        with open(target, "rb") as f:
            document = f.read()
    finally:
        if os.path.exists(target):
            os.unlink(target)
    return Response(document, content_type="application/vnd.openxmlformats-officedocument.wordprocessingml.document",
                    headers=[("Content-Disposition", 'attachment; filename="cpd-statement-%d.docx"' % owner.ref)])
