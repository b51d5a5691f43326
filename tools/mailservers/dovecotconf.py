"""The test Dovecot's configuration, written for the Dovecot version installed: 2.4 changed most
setting names, the passdb/userdb blocks, the SSL settings and the variables, and wants its config
version first."""

import os
import pwd
import re
import subprocess
import time


def dovecot_version():
    """(major, minor) of the installed Dovecot, e.g. (2, 3) or (2, 4)."""
    out = subprocess.run(["dovecot", "--version"], capture_output=True, text=True, check=True).stdout
    m = re.match(r"(\d+)\.(\d+)", out.strip())
    if not m:
        raise RuntimeError(f"unknown Dovecot version: {out!r}")
    return int(m.group(1)), int(m.group(2))


def _oauth_settings():
    # The token's owner and validity as the test authorization server's introspection gives them.
    return {
        "introspection_mode": "post",
        "force_introspection": "yes",
        "username_attribute": "username",
        "active_attribute": "active",
        "active_value": "true",
    }


def _common(base, uid, gid, oauth_url, oauth_mechanisms):
    login_user = "dovenull" if os.geteuid() == 0 else pwd.getpwuid(os.getuid()).pw_name
    internal_user = "dovecot" if os.geteuid() == 0 else login_user
    return f"""base_dir = {base}/dovecot-run
state_dir = {base}/dovecot-state
instance_name = nuvro-test-{os.getpid()}-{int(time.time() * 1000)}
log_path = {base}/dovecot.log
info_log_path = {base}/dovecot.log
protocols = pop3
listen = 127.0.0.1
ssl = yes
auth_mechanisms = plain login{" " + oauth_mechanisms if oauth_url else ""}
auth_failure_delay = 0
auth_verbose = yes
default_login_user = {login_user}
default_internal_user = {internal_user}
mail_uid = {uid}
mail_gid = {gid}
first_valid_uid = {uid}
first_valid_gid = {gid}
"""


def _services(pop3, pop3s, address_key):
    return f"""service pop3-login {{
  inet_listener pop3 {{
    {address_key} = 127.0.0.1
    port = {pop3}
  }}
  inet_listener pop3s {{
    {address_key} = 127.0.0.1
    port = {pop3s}
    ssl = yes
  }}
}}
# No growing delays after failed logins from the same address: the tests fail logins on purpose.
service anvil {{
  unix_listener anvil-auth-penalty {{
    mode = 0
  }}
}}
"""


def _conf_23(base, pop3, pop3s, uid, gid, oauth_url, oauth_mechanisms):
    oauth = ""
    if oauth_url:
        with open(f"{base}/dovecot-oauth2.conf.ext", "w") as f:
            f.write(f"introspection_url = {oauth_url}/introspect\n")
            f.writelines(f"{k} = {v}\n" for k, v in _oauth_settings().items())
        oauth = f"""passdb {{
  driver = oauth2
  mechanisms = {oauth_mechanisms}
  args = {base}/dovecot-oauth2.conf.ext
}}
"""
    return f"""# Private test instance; nothing here touches the machine's own Dovecot.
{_common(base, uid, gid, oauth_url, oauth_mechanisms)}ssl_cert = <{base}/certs/server.crt
ssl_key = <{base}/certs/server.key
disable_plaintext_auth = no
mail_location = maildir:{base}/mail/%u/Maildir
pop3_uidl_format = %08Xu%08Xv
passdb {{
  driver = passwd-file
  mechanisms = plain login
  args = scheme=PLAIN username_format=%n {base}/users
}}
{oauth}userdb {{
  driver = static
  args = uid={uid} gid={gid} home={base}/mail/%n
}}
{_services(pop3, pop3s, "address")}service imap-login {{
  inet_listener imap {{
    port = 0
  }}
  inet_listener imaps {{
    port = 0
  }}
}}
"""


def _conf_24(base, pop3, pop3s, uid, gid, oauth_url, oauth_mechanisms):
    oauth = ""
    if oauth_url:
        settings = "".join(f"  {k} = {v}\n" for k, v in _oauth_settings().items())
        oauth = f"""passdb oauth2 {{
  mechanisms_filter = {oauth_mechanisms}
}}
oauth2 {{
  introspection_url = {oauth_url}/introspect
{settings}}}
"""
    return f"""dovecot_config_version = 2.4.0
dovecot_storage_version = 2.4.0
# Private test instance; nothing here touches the machine's own Dovecot.
{_common(base, uid, gid, oauth_url, oauth_mechanisms)}ssl_server_cert_file = {base}/certs/server.crt
ssl_server_key_file = {base}/certs/server.key
auth_allow_cleartext = yes
mail_driver = maildir
mail_path = {base}/mail/%{{user}}/Maildir
pop3_uidl_format = %{{uid | hex(8)}}%{{uidvalidity | hex(8)}}
passdb passwd-file {{
  mechanisms_filter = plain login
  default_password_scheme = PLAIN
  passwd_file_path = {base}/users
}}
{oauth}userdb static {{
  fields {{
    uid = {uid}
    gid = {gid}
    home = {base}/mail/%{{user | username}}
  }}
}}
{_services(pop3, pop3s, "listen")}"""


def write_dovecot_conf(base, pop3, pop3s, uid, gid, oauth_url=None, oauth_mechanisms=""):
    """Writes DIR/dovecot.conf for the installed Dovecot and returns its path."""
    write = _conf_24 if dovecot_version() >= (2, 4) else _conf_23
    conf = write(base, pop3, pop3s, uid, gid, oauth_url, oauth_mechanisms)
    path = f"{base}/dovecot.conf"
    with open(path, "w") as f:
        f.write(conf)
    return path
