"""New members (the details form BuildUser, the short form BuildGrabDetails) and new organisations
(BuildCompany) with a contact."""

from brenmoor254 import CreateObject, Integer, Long, Ref

from ..web import esc, form, fragment, messages_box, page, redirect, table
from .members import ADDRESS_MANDATORY, ADDRESS_ROWS, EMAIL_TYPES, TELEPHONE_TYPES, posted_address

USER_ROWS = 2 | 4 | 8 | 16 | 64 | 256 | 512      # title, forename, gender, telephone, birth, e-mail, NI number
USER_MANDATORY = 4 | 256                         # forename and e-mail (the surname always)
HONOURS = 2048
QUICK_ROWS = 2 | 4 | 8 | 128 | 256               # title, forename, gender, e-mail, surname
COMPANY_ROWS = 16 | 32 | 256 | 4096              # telephone, fax, e-mail, head count
COMPANY_MANDATORY = 128                          # company name
HEAD_COUNT_EDITABLE = 1024
# Dates of birth the form takes: 14-May-1971, 14/05/1971, 14 May 1971 or 1971-05-14.
DATE_PATTERN = r"^(\d{1,2}[-/ ]([a-z]{3}|\d{1,2})[-/ ]\d{4}|\d{4}-\d{2}-\d{2})$"


def posted_person(f):
    return {"title": f.text("Title"), "forename": f.text("Forename"), "surname": f.text("Surname"),
            "dob": f.text("DOB"), "gender": f.text("Gender"), "email": f.text("Email"),
            "email_type": f.number("EmailType", 20), "std": f.text("TelephoneStd"), "number": f.text("Telephone"),
            "extension": f.text("TelephoneExt"), "telephone_type": f.number("TelephoneType", 10),
            "ni": f.text("NINumber"), "honours": f.text("Honours"), "salutation": f.text("salutation")}


def address_rows(values):
    a = CreateObject("brenmoor254.address")
    return a.BuildAddress(Integer(ADDRESS_ROWS), Integer(ADDRESS_MANDATORY), "", values.get("differentiator", ""),
                          values.get("add1", ""), values.get("add2", ""), values.get("add3", ""),
                          values.get("town", ""), values.get("county", ""), values.get("postcode", ""), "",
                          values.get("country_ref", ""), Long(values.get("type") or 30), "30,31,32", "", False,
                          "INDIVIDUAL", 0, 0, "frmNew", values.get("comments", ""), "")


def member_form(site, request, quick, person=None, address=None, messages=(), duplicate=None):
    person, address = person or {}, address or {}
    a = CreateObject("brenmoor254.address")
    if quick:
        rows = a.BuildGrabDetails(Integer(QUICK_ROWS), Integer(0), person.get("title", ""), person.get("forename", ""),
                                  person.get("surname", ""), "", person.get("gender", ""), person.get("email", ""),
                                  "", "", "", "", "", "", "", Long(person.get("email_type", 20)), EMAIL_TYPES, 10,
                                  TELEPHONE_TYPES, 12, "12", "", "", "", Integer(0), Integer(0))
        fields = table(fragment(rows))
    else:
        rows = a.BuildUser(Integer(USER_ROWS), Integer(USER_MANDATORY), False, "", person.get("title", ""),
                           person.get("forename", ""), person.get("surname", ""), person.get("dob", ""),
                           person.get("gender", ""), person.get("email", ""), person.get("std", ""),
                           person.get("number", ""), person.get("extension", ""), "", "", "", Integer(0), False,
                           Long(person.get("email_type", 20)), EMAIL_TYPES, Long(person.get("telephone_type", 10)),
                           TELEPHONE_TYPES, 12, "12", person.get("ni", ""), False, "", "",
                           person.get("honours", ""), Integer(0), Integer(HONOURS), Integer(0), Integer(0))
        fields = (table(fragment(rows)) + "\n<h2>Address</h2>\n" + table(fragment(address_rows(address))))
    extra = ""
    if duplicate:
        extra = ('\n<p class="notice">%s</p>\n<p><label><input type="checkbox" name="confirm" value="1"> '
                 'Add this member all the same</label></p>') % duplicate
    path = "/members/quick" if quick else "/members/new"
    body = messages_box(messages) + form(request, path, fields, "Add member", extra)
    return page(request, "Quick join" if quick else "New member", body,
                messages=["The member was not added; see the messages below."] if messages else ())


def new_member(site, request):
    return member_form(site, request, False)


def quick_join(site, request):
    return member_form(site, request, True)


def check_person(site, person, quick):
    problems = []
    if not person["surname"].strip():
        problems.append("Surname: is a mandatory field.")
    if not person["forename"].strip():
        problems.append("Forename(s): is a mandatory field.")
    if not person["email"].strip():
        problems.append("Email: is a mandatory field.")
    elif not CreateObject("brenmoor254.MailMerge").CheckEmailAddress(person["email"].strip()):
        problems.append("Email: is not an e-mail address.")
    if person["gender"] not in ("", "M", "F"):
        problems.append("Gender: is neither male nor female.")
    if not quick and person["dob"] and CreateObject("brenmoor254.RegEx").TestRegExp(DATE_PATTERN, person["dob"]) != "1":
        problems.append("Date Of Birth: is not a date such as 14-May-1971.")
    return problems


def find_duplicate(site, person, postcode):
    """A member with the same surname and forenames (and postcode, when one is given), or None."""
    d = CreateObject("brenmoor254.dedupe")
    d.DNSConnectionString = site.connection
    d.addColumns("individual.surname", person["surname"].strip())
    d.addColumns("individual.forenames", person["forename"].strip())
    if postcode.strip():
        d.addColumns("location.postcode", postcode.strip().upper())
    found = d.search()
    if found == "0":
        return None
    if found == "-1":
        return "Several members have this name already."
    ref = site.scalar("SELECT individual_ref FROM member WHERE member_ref = %d" % int(found))
    return 'A member with this name exists already: <a href="/members/%d">member %s</a>.' % (ref or 0, esc(found))


def add_contact_details(site, column, ref, person):
    a = CreateObject("brenmoor254.address")
    if person.get("number", "").strip():
        individual, organisation = (ref, 0) if column == "individual_ref" else (0, ref)
        a.InsertTelephoneNumber(Long(person.get("telephone_type", 10)), Long(individual), Long(organisation),
                                person.get("std", "").strip(), person["number"].strip(), person.get("extension", ""),
                                "Y", "getdate()", "", "", "", Long(0))
    if person.get("fax", "").strip():
        a.InsertTelephoneNumber(Long(person.get("fax_type", 12)), 0, Long(ref), person.get("fax_std", "").strip(),
                                person["fax"].strip(), person.get("fax_extension", ""), "Y", "getdate()", "", "", "",
                                Long(0))
    if person.get("email", "").strip():
        kind = person.get("email_type", 20)
        site.rows("INSERT INTO email (%s, email_address, type) VALUES (%d, %s, %d)" % (
            column, ref, site.sql_text(person["email"].strip()), kind))


def post_member(site, request, quick):
    f = request.form()
    person = posted_person(f)
    address = {} if quick else posted_address(f)
    problems = check_person(site, person, quick)
    if str(person["email_type"]) not in EMAIL_TYPES.split(",") or str(person["telephone_type"]) not in \
            TELEPHONE_TYPES.split(","):
        problems.append("The form offers other types.")
    a = CreateObject("brenmoor254.address")
    if not quick:
        # The address is checked before the member is added: nothing is written when it lacks a field.
        if a.AmmendLocation("INDIVIDUAL", 0, 0, "", address["differentiator"], address["add1"], address["add2"],
                            address["add3"], address["town"], address["county"], address["postcode"], "",
                            f.number("Cref", 0), "", Long(address["type"]), f.text("AddValidate"), True) == -1:
            problems += [m for m in a.LastError.split("|") if m]
    if problems:
        return member_form(site, request, quick, person, address, problems)
    duplicate = find_duplicate(site, person, address.get("postcode", ""))
    if duplicate and f.text("confirm") != "1":
        return member_form(site, request, quick, person, address, duplicate=duplicate)
    forenames, gender = Ref(person["forename"].strip()), Ref(person["gender"])
    key = a.AddIndividual(person["title"].strip(), forenames, person["surname"].strip(), gender,
                          person["dob"].strip(), person["honours"].strip(), 0, "", "", "", "", 0,
                          person["ni"].strip(), "", "")
    if not key:
        return member_form(site, request, quick, person, address, ["The database did not take the new member."])
    add_contact_details(site, "individual_ref", key, person)
    if not quick:
        a.AmmendLocation("INDIVIDUAL", Long(key), 0, "", address["differentiator"], address["add1"], address["add2"],
                         address["add3"], address["town"], address["county"], address["postcode"], "",
                         f.number("Cref", 0), "", Long(address["type"]), f.text("AddValidate"), False, True, 0, 0,
                         0, 0, address["comments"], "")
    return redirect("/members/%d?saved=member" % key)


def post_new_member(site, request):
    return post_member(site, request, False)


def post_quick_join(site, request):
    return post_member(site, request, True)


# ---- organisations


def individuals(site):
    return site.rows("SELECT individual_ref, label_name FROM individual ORDER BY surname, forenames")


def organisation_form(site, request, values=None, messages=()):
    v = values or {}
    head = str(v.get("head_count", ""))
    head_count = int(head) if head.isascii() and head.isdigit() and len(head) < 10 else 0
    a = CreateObject("brenmoor254.address")
    rows = a.BuildCompany(Integer(COMPANY_ROWS), Integer(COMPANY_MANDATORY), False, "", v.get("name", ""),
                          v.get("email", ""), v.get("std", ""), v.get("number", ""), v.get("extension", ""),
                          v.get("fax_std", ""), v.get("fax", ""), v.get("fax_extension", ""),
                          Integer(HEAD_COUNT_EDITABLE), False, Long(v.get("email_type", 20)), EMAIL_TYPES,
                          Long(v.get("telephone_type", 10)), TELEPHONE_TYPES, Long(v.get("fax_type", 12)), "12",
                          False, "", 0, "", "", 0, "", "", 0, "", 0, Long(head_count))
    chosen = v.get("contact", 0)
    options = '<option value="0">No contact yet</option>' + "".join(
        '<option value="%d"%s>%s</option>' % (ref, " selected" if ref == chosen else "", esc(name))
        for ref, name in individuals(site))
    contact = ('<h2>Contact</h2>\n<table class="form"><tr><td class="Text"><label for="contact">Contact:</label></td>'
               '<td class="Text"><select class="AnswerText" id="contact" name="contact">%s</select></td></tr>'
               '<tr><td class="Text"><label for="jobtitle">Job title:</label></td><td class="Text">'
               '<input class="AnswerText" id="jobtitle" name="jobtitle" maxlength="40" value="%s"></td></tr></table>'
               ) % (options, esc(v.get("job_title", "")))
    body = messages_box(messages) + form(request, "/organisations/new", table(fragment(rows)) + contact,
                                         "Add organisation")
    return page(request, "New organisation", body,
                messages=["The organisation was not added; see the messages below."] if messages else ())


def new_organisation(site, request):
    return organisation_form(site, request)


def post_new_organisation(site, request):
    f = request.form()
    v = {"name": f.text("CompanyName"), "email": f.text("Email"), "email_type": f.number("EmailType", 20),
         "std": f.text("TelephoneStd"), "number": f.text("Telephone"), "extension": f.text("TelephoneExt"),
         "telephone_type": f.number("TelephoneType", 10), "fax_std": f.text("FaxStd"), "fax": f.text("Fax"),
         "fax_extension": f.text("FaxExt"), "fax_type": f.number("FaxType", 12),
         "head_count": f.text("oHeadCount").strip(), "contact": f.number("contact", 0),
         "job_title": f.text("jobtitle")}
    problems = []
    if not v["name"].strip():
        problems.append("Company/Organisation Name: is a mandatory field.")
    if v["email"].strip() and not CreateObject("brenmoor254.MailMerge").CheckEmailAddress(v["email"].strip()):
        problems.append("Email: is not an e-mail address.")
    if v["head_count"] and not (v["head_count"].isascii() and v["head_count"].isdigit() and len(v["head_count"]) < 10):
        problems.append("Head Count: is not a number of people.")
    if v["contact"] and not site.scalar("SELECT count(*) FROM individual WHERE individual_ref = %d" % v["contact"]):
        problems.append("Contact: is not a member.")
    if str(v["email_type"]) not in EMAIL_TYPES.split(",") or str(v["telephone_type"]) not in \
            TELEPHONE_TYPES.split(",") or v["fax_type"] != 12:
        problems.append("The form offers other types.")
    if problems:
        return organisation_form(site, request, v, problems)
    a = CreateObject("brenmoor254.address")
    key = a.AddOrganisation(v["name"].strip())
    if not key:
        return organisation_form(site, request, v, ["The database did not take the new organisation."])
    add_contact_details(site, "organisation_ref", key, v)
    if v["contact"]:
        a.AddContact(Long(key), Long(v["contact"]), "", v["job_title"].strip(), 0, 0, "getdate()", "", "", "", "",
                     Integer(0), "")
    return redirect("/organisations/%d?saved=organisation" % key)
