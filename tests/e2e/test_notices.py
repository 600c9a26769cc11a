"""How the program's notices reach the desktop's notification server: the whole
Notify call, with the default action that makes a notice clickable."""

import dbus
import pytest

CLOSE_NOTICE = 'Toujours actif dans la zone de notification.'


def page_notice(app, desktop):
    app.wait_bridge()
    app.call('notify', 'Nouveau message', 'Salut — on joue ?')
    return desktop.wait_notice('Salut — on joue ?'), ('Nouveau message', 6000)


def close_notice(app, desktop):
    app.wait_window_state('normal')
    app.wait_bridge()
    app.wm_close()
    return desktop.wait_notice(CLOSE_NOTICE), ('Velmo Messenger', 3000)


@pytest.mark.parametrize('raise_notice', [
    pytest.param(page_notice, id='a notice from the page'),
    pytest.param(close_notice, id='the program\'s own notice'),
])
def test_notices_offer_a_default_action_to_click(launch, desktop, raise_notice):
    app = launch()
    notice, (summary, expire_timeout) = raise_notice(app, desktop)
    assert (notice['summary'], notice['expire_timeout']) == (summary, expire_timeout)
    assert notice['actions'] == ['default', 'Ouvrir']
    assert (notice['app_name'], notice['replaces_id'], notice['app_icon']) == \
        ('Velmo Messenger', 0, 'velmo-messenger')
    hints = notice['hints']
    assert hints == {'urgency': 1, 'desktop-entry': 'velmo-messenger'}
    assert isinstance(hints['urgency'], dbus.Byte)  # a byte on the wire, as notification servers expect


HOSTILE_BODY = '<b>x</b> <a href="file:///etc/passwd">y</a> & <img src="file:///x">'


def test_bodies_reach_a_markup_server_escaped_and_a_plain_one_as_given(launch, desktop):
    # The default server lists body-markup (as Plasma's does): the user must read the
    # page's text, not a link or a picture planted in it. The title is plain text anyway.
    app = launch()
    app.wait_bridge()
    app.call('notify', '<i>Alice</i>', HOSTILE_BODY)
    escaped = '&lt;b&gt;x&lt;/b&gt; &lt;a href="file:///etc/passwd"&gt;y&lt;/a&gt; &amp; &lt;img src="file:///x"&gt;'
    notice = desktop.wait_notice(escaped)
    assert notice['summary'] == '<i>Alice</i>'

    # Another server takes the name, one without markup: asked again, it gets the text.
    desktop.restart_notification_server(capabilities='body actions')
    app.call('notify', '<i>Alice</i>', HOSTILE_BODY)
    notice = desktop.wait_notice(HOSTILE_BODY)
    assert notice['summary'] == '<i>Alice</i>'
    assert [n['body'] for n in desktop.notices()] == [HOSTILE_BODY]


def test_a_click_on_a_chat_notice_shows_the_hidden_window(launch, desktop, fakebin):
    app = launch(args=['--minimized'])
    app.tray_service()
    app.wait_bridge()
    assert app.window_state() == 'hidden'
    app.call('notify', 'Alice', 'Salut, tu joues ce soir ?')
    chat = desktop.wait_notice('Salut, tu joues ce soir ?')
    desktop.click_notice(chat['id'])
    app.wait_window_state('normal')

    # The program's own notice leads back to the window too.
    app.wm_close()
    app.wait_window_state('hidden')
    closed = desktop.wait_notice(CLOSE_NOTICE)
    desktop.click_notice(closed['id'])
    app.wait_window_state('normal')
    assert fakebin.calls('xdg-open') == []
